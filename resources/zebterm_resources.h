// The resources the terminal module, zebterm.dll, carries: the table zebrc
// compiles from resources/zebterm.rc into the module, and the ids of its
// bitmaps, icons, dialogs and the dialog controls the module addresses.
// The ids are the ones the script uses; the zebrc test checks the compiled
// table against them.
#pragma once

#include "platform/ui/resources.h"

namespace zeb::terminal {

extern const ui::Resources kResources;

// Button faces: each command has a normal face and a pressed one.
struct ButtonFace {
  int normal;
  int pressed;
};

inline constexpr ButtonFace kFaceOpenFolder{42, 41};
inline constexpr ButtonFace kFaceNetId{45, 46};
inline constexpr ButtonFace kFaceSignatureOn{47, 48};  // "Edit signature" too
inline constexpr ButtonFace kFaceSignatureOff{60, 61};
inline constexpr ButtonFace kFaceAddressBook{49, 50};
inline constexpr ButtonFace kFaceClose{13, 14};
inline constexpr ButtonFace kFacePrevious{1, 2};
inline constexpr ButtonFace kFaceNext{3, 4};
inline constexpr ButtonFace kFaceRead{7, 8};
inline constexpr ButtonFace kFaceDelete{5, 6};
inline constexpr ButtonFace kFaceCompose{9, 10};  // "Reply" too
inline constexpr ButtonFace kFacePrint{62, 63};
inline constexpr ButtonFace kFacePost{16, 17};
inline constexpr ButtonFace kFaceAddAddress{39, 40};
inline constexpr ButtonFace kFaceAttach{64, 65};

inline constexpr int kBitmapLogo = 100;  // 40 x 18, on light gray

inline constexpr int kIconOption = 1;
inline constexpr int kIconMail = 2;
inline constexpr int kIconSignature = 4;
inline constexpr int kIconAddressBook = 5;

inline constexpr int kDialogUserIdQuestion = 1;  // "UserID Editor": change it?
inline constexpr int kDialogUserIdEdit = 2;      // "Userid Editor": old and new
inline constexpr int kDialogPrinting = 3;        // printing progress, Cancel
inline constexpr int kDialogAddAddress = 4;
inline constexpr int kDialogPosted = 5;  // "Confirmation"
inline constexpr int kDialogDetach = 6;  // "Detach attached files"

// Controls of those dialogs (buttons use 1 = Yes/OK/Add, 2 = No/Cancel).
inline constexpr int kControlOk = 1;
inline constexpr int kControlCancel = 2;
inline constexpr int kControlEmailAddress = 3;  // dialog 1, filled in at run time
inline constexpr int kControlUserId = 4;        // dialog 1, filled in at run time
inline constexpr int kControlOldUserId = 101;   // dialog 2, read-only
inline constexpr int kControlNewUserId = 102;   // dialog 2
inline constexpr int kControlName = 101;        // dialog 4
inline constexpr int kControlAddress = 102;     // dialog 4
inline constexpr int kControlPostedText = 201;  // dialog 5
inline constexpr int kControlDetachList = 601;    // dialog 6: the attachments
inline constexpr int kControlDetachFolder = 602;  // dialog 6: the folder saved into
inline constexpr int kControlBrowse = 603;        // dialog 6: "Browse..."
inline constexpr int kControlSaveAll = 604;       // dialog 6: "Save all"
inline constexpr int kControlSaveOne = 605;       // dialog 6: "Save"

}  // namespace zeb::terminal
