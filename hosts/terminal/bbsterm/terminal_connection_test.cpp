// A whole call against a TLS test site (testing/test_site.h) with the real
// zebterm.dll on the headless window layer: the module transferred in
// pieces, verified, stored, loaded and heard from; the stored copy reported
// the next time, with no transfer; a wrongly signed module, a changed
// certificate or key (either or both, shown from what to what), a refused
// login and an untrusted site each stopping the call with the caller's
// message and what he may do about it; and the call ending while the module
// runs — the module ended cleanly, no window of it left, the mail kept. The
// site's own files: stored beside the module, not sent again while current,
// a wrongly signed one refused while the call goes on, and one the site no
// longer offers removed.
#include "hosts/terminal/bbsterm/terminal_connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"
#include "hosts/terminal/bbsterm/testing/test_site.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/version/version.h"
#include "proto/packet.h"

namespace zeb::bbsterm {
namespace {

using testing::SpinUntil;
using testing::TestSite;

// Runs whole calls between a TerminalConnection and a TestSite and checks both ends: the lists the
// fixture fills from the connection's signals, and what the site recorded. The calls are
// asynchronous, so the tests spin the event loop until a condition holds before they look. The
// directory, the site and the lists last for one test, so a second call in it meets the pin and
// the store left by the first, and the counts add up over its calls. The two parameterised suites
// at the end repeat one scenario for several pin changes and several ways a running session ends.
constexpr std::uint16_t kHello = 80;

// The order of the members matters. The connection is built from the directory and the MDI client,
// so these are declared before it and outlive it. The lists come after it and are destroyed first;
// that works because the connection's destructor emits no signals that would still write to them.
class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest()
      : mdiClient_(ui_.CreateMdiClient()),
        connection_({.configDir = dir_.filePath("config"), .dataDir = dir_.filePath("data")},
                    mdiClient_) {
    // Stands in for the confirmation box: it answers with trust_, which a test sets before it
    // connects, and its record shows how often and about what the caller was asked.
    connection_.SetConfirmSite([this](const SiteIdentity& site) {
      asked_.push_back(site);
      return trust_;
    });
    QObject::connect(&connection_, &TerminalConnection::failed,
                     [this](const QString& reason, const CallFailure& why) {
                       // Both lists grow together, so the same index in failures_ and whys_ means
                       // the same failure.
                       failures_.push_back(reason);
                       whys_.push_back(why);
                     });
    QObject::connect(&connection_, &TerminalConnection::ended,
                     [this](const QString& reason) { endings_.push_back(reason); });
    QObject::connect(&connection_, &TerminalConnection::moduleTransferred,
                     [this](const QString& name) { transferred_.push_back(name); });
    QObject::connect(&connection_, &TerminalConnection::entered,
                     [this](const QString& name) { entered_.push_back(name); });
    QObject::connect(&connection_, &TerminalConnection::siteFileStored,
                     [this](const QString& name) { siteFilesStored_.push_back(name); });
    QObject::connect(&connection_, &TerminalConnection::siteFileRefused,
                     [this](const QString& reason) { siteFilesRefused_.push_back(reason); });
  }

  // A failed ASSERT in a helper leaves only the helper; the test itself goes on and reports what
  // follows from it as well.
  void Connect() { ASSERT_TRUE(connection_.Connect("127.0.0.1", site_.port(), "ann", "secret")); }
  // The connection is inactive only after Close has set it to Idle; the final signal follows in
  // the same call, so the lists are filled when the spin returns.
  void WaitForTheEnd() {
    ASSERT_TRUE(SpinUntil([this] { return !connection_.active(); }));
  }
  // Counts over the whole test, not over one call: the second call of a test waits for 2. The
  // module sends this packet itself, so seeing it at the site shows that the module was loaded and
  // that its packets get through.
  void WaitForHellos(std::size_t count) {
    ASSERT_TRUE(SpinUntil([&] {
      return std::count(site_.packetCodes().begin(), site_.packetCodes().end(), kHello) ==
             static_cast<long>(count);
    })) << "failures: "
        << failures_.size();
  }
  // A first call up to the module's first packet, then disconnected.
  void CallOnce() { CallUpToHello(1); }
  // The call that sends the module's `count`th Hello.
  void CallUpToHello(std::size_t count) {
    Connect();
    WaitForHellos(count);
    // Disconnect only queues the end. Without the wait that follows, a next Connect would find the
    // call still active and return false.
    connection_.Disconnect();
    WaitForTheEnd();
  }

  // Worked out from the key the site has now, so after NewSigningKey it names another directory
  // than the one the first call filled.
  QString StoreDir() const {
    return dir_.filePath("data/sites/") +
           QString::fromStdString(link::KeyFingerprint(site_.signingKey()));
  }
  QString StoredModule() const { return StoreDir() + "/zebterm.dll"; }
  QByteArray KnownSitesText() const {
    return testing::ReadAll(dir_.filePath("config/known_sites"));
  }

  QTemporaryDir dir_;
  ui::HeadlessUi ui_;
  ui::Window mdiClient_;
  TestSite site_;
  TerminalConnection connection_;
  bool trust_ = true;
  std::vector<SiteIdentity> asked_;
  std::vector<QString> failures_, endings_, transferred_, entered_;
  std::vector<CallFailure> whys_;
  std::vector<QString> siteFilesStored_, siteFilesRefused_;
};

TEST_F(ConnectionTest, FirstCallTransfersVerifiesStoresAndEntersTheModule) {
  Connect();
  WaitForHellos(1);

  // The module's packet can reach the site only after the Enter, so the phase must be Running by
  // now.
  EXPECT_EQ(connection_.phase(), TerminalConnection::Phase::Running);
  ASSERT_EQ(site_.reports().size(), 1u);
  EXPECT_FALSE(site_.reports()[0].present);
  // More than one chunk, or the putting together of the pieces would not be tested.
  EXPECT_GT(site_.chunksSent(), 1);
  EXPECT_EQ(transferred_, std::vector<QString>{"zebterm.dll"});
  EXPECT_EQ(entered_, std::vector<QString>{"Test BBS"});
  EXPECT_EQ(connection_.storeDir(), StoreDir());
  const QByteArray bytes = testing::ReadAll(StoredModule());
  // Compared byte for byte with what the site served, so a piece lost or out of order would show.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), site_.module());
  EXPECT_EQ(QFileInfo(StoredModule() + ".sig").size(), 64);

  // The caller was asked once, with what openssl says of the certificate.
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].site, QString("127.0.0.1:%1").arg(site_.port()));
  EXPECT_EQ(asked_[0].siteName, "Test BBS");
  EXPECT_EQ(asked_[0].CertificateFingerprint(), site_.OpensslFingerprint());
  EXPECT_EQ(asked_[0].signingKey, site_.signingKey());
  // The line expected in the file: host and port, the certificate's digest in lower-case hex
  // without colons, and the key in hex. A fingerprint that begins "AB:0C" is written as "ab0c".
  const QByteArray pin = QString("127.0.0.1:%1 %2 %3\n")
                             .arg(site_.port())
                             .arg(asked_[0].CertificateFingerprint().remove(':').toLower(),
                                  QString::fromStdString(link::Hex(site_.signingKey())))
                             .toUtf8();
  EXPECT_EQ(KnownSitesText(), pin);
}

TEST_F(ConnectionTest, SecondCallReportsTheStoredVersionAndReceivesNoTransfer) {
  CallOnce();
  EXPECT_EQ(endings_, std::vector<QString>{"Disconnected."});
  // The caller's side is already idle when the Leave is still on its way, so the site needs time
  // to receive it.
  ASSERT_TRUE(SpinUntil([this] { return !site_.leaves().empty(); }));
  EXPECT_EQ(site_.leaves()[0], "The caller disconnected.");
  // Taken between the calls; the same number after the second one shows that nothing was sent
  // again.
  const int chunks = site_.chunksSent();

  Connect();
  WaitForHellos(2);
  ASSERT_EQ(site_.reports().size(), 2u);
  const link::ModuleReport& report = site_.reports()[1];
  ASSERT_TRUE(report.present);
  const auto fixed = version::DecodeFixedFileInfo(report.fixedVersion);
  ASSERT_TRUE(fixed);
  // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1 and 0, 0x00000001 is
  // 0 and 1, together version 1.0.0.1.
  EXPECT_EQ(fixed->fileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->fileVersionLS, 0x00000001u);
  EXPECT_EQ(report.company, "ZEB Software");
  EXPECT_EQ(report.module, "ZEBTERM");
  EXPECT_EQ(report.version, "v1.01");
  EXPECT_EQ(report.product, "ZEB Mail - EX");
  EXPECT_EQ(site_.chunksSent(), chunks);
  // The one transfer is that of the first call.
  EXPECT_EQ(transferred_.size(), 1u);
  EXPECT_EQ(asked_.size(), 1u);  // a pinned site is not asked about again
  EXPECT_EQ(connection_.phase(), TerminalConnection::Phase::Running);
}

// The signature is checked before anything is written or loaded, so neither the store nor the
// window layer may show a trace of the module.
TEST_F(ConnectionTest, WronglySignedModuleIsRefusedAndNotLoaded) {
  site_.SignWrongly();
  Connect();
  WaitForTheEnd();

  EXPECT_EQ(failures_, std::vector<QString>{"The site sent a terminal module whose signature does "
                                            "not verify with the site's key. It was not loaded."});
  EXPECT_FALSE(QFile::exists(StoredModule()));
  EXPECT_TRUE(entered_.empty());
  EXPECT_TRUE(ui_.MdiChildren(mdiClient_).empty());
  // Once the Leave has arrived the site has heard the last of this call, so the empty packet list
  // below is final and not merely early.
  ASSERT_TRUE(SpinUntil([this] { return !site_.leaves().empty(); }));
  EXPECT_TRUE(site_.packetCodes().empty());
}

TEST_F(ConnectionTest, RefusedLoginShowsTheSitesReason) {
  site_.RefuseLogins("Wrong user name or password.");
  Connect();
  WaitForTheEnd();

  EXPECT_EQ(failures_, std::vector<QString>{"Wrong user name or password."});
  ASSERT_EQ(whys_.size(), 1u);
  EXPECT_EQ(whys_[0].kind, CallFailure::Kind::LoginRefused) << "so the caller may try again";
  // A refused login is not repeated by the connection itself; trying again is left to the caller.
  EXPECT_EQ(site_.logins(), 1);
  // The modules are asked about only after the login, so no report may have gone out.
  EXPECT_TRUE(site_.reports().empty());
}

// The question comes after the Welcome but before the pin is written and the login sent, so a no
// must leave neither behind.
TEST_F(ConnectionTest, UntrustedSiteIsNeitherPinnedNorSentTheLogin) {
  trust_ = false;
  Connect();
  WaitForTheEnd();

  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(failures_[0].startsWith("You did not trust the site")) << failures_[0].toStdString();
  // Not marked as something to retry or to trust, because the caller made this choice himself.
  EXPECT_EQ(whys_[0].kind, CallFailure::Kind::Other);
  EXPECT_EQ(site_.logins(), 0);
  EXPECT_FALSE(QFile::exists(dir_.filePath("config/known_sites")));
}

TEST_F(ConnectionTest, SiteFilesAreStoredBesideTheModuleSentOnlyWhenChangedAndRemovedWhenGone) {
  site_.SetSiteFile("zebsig.txt", "-- \r\nTest BBS");
  site_.SetSiteFile("zebaddrs.txt", "sysop@example.org\n");
  CallOnce();
  // In the order of the names, not in that of the SetSiteFile calls above.
  EXPECT_EQ(siteFilesStored_, (std::vector<QString>{"zebaddrs.txt", "zebsig.txt"}));
  EXPECT_EQ(testing::ReadAll(StoreDir() + "/zebsig.txt"), "-- \r\nTest BBS");
  EXPECT_EQ(testing::ReadAll(StoreDir() + "/zebaddrs.txt"), "sysop@example.org\n");
  EXPECT_EQ(QFileInfo(StoreDir() + "/zebsig.txt.sig").size(), 64);
  ASSERT_EQ(site_.siteFileReports().size(), 2u);
  // The first call starts with an empty store, so there is no copy to report.
  EXPECT_EQ(site_.siteFileReports()[0].copy, link::SiteFileCopy::None);

  // Unchanged: reported with its signature, not sent; a changed one is.
  site_.SetSiteFile("zebaddrs.txt", "sysop@example.org\nhelp@example.org\n");
  CallUpToHello(2);
  // The reports of both calls are in one list: two from the first, and two from the second at
  // indexes 2 and 3.
  ASSERT_EQ(site_.siteFileReports().size(), 4u);
  // The outdated copy is reported as Held too: the caller's side cannot know that the site has a
  // newer one. The site decides what to send.
  EXPECT_EQ(site_.siteFileReports()[2].copy, link::SiteFileCopy::Held);
  EXPECT_EQ(site_.siteFileReports()[3].copy, link::SiteFileCopy::Held);
  // Two files in the first call and one in the second, which is the changed one.
  EXPECT_EQ(site_.siteFilesSent(),
            (std::vector<std::string>{"zebaddrs.txt", "zebsig.txt", "zebaddrs.txt"}));
  EXPECT_EQ(testing::ReadAll(StoreDir() + "/zebaddrs.txt"),
            "sysop@example.org\nhelp@example.org\n");

  // Gone from the site: gone from the store at the next call.
  site_.SetSiteFile("zebaddrs.txt", std::nullopt);
  // The removal happens at the Enter, before the module starts, so it is done by the time the
  // module's packet arrives.
  CallUpToHello(3);
  EXPECT_FALSE(QFile::exists(StoreDir() + "/zebaddrs.txt"));
  // The signature must go with its file.
  EXPECT_FALSE(QFile::exists(StoreDir() + "/zebaddrs.txt.sig"));
  EXPECT_TRUE(QFile::exists(StoreDir() + "/zebsig.txt"));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ConnectionTest, AWronglySignedSiteFileIsRefusedAndTheCallGoesOn) {
  site_.SetSiteFile("zebsig.txt", "-- \r\nTest BBS");
  CallOnce();
  // The same name with other contents, so the site has reason to send it although a good copy is
  // stored.
  site_.SetSiteFile("zebsig.txt", "-- \r\nForged", /*signWrongly=*/true);
  Connect();
  // The second packet from the module is the proof that the call went past the refused file.
  WaitForHellos(2);

  EXPECT_EQ(connection_.phase(), TerminalConnection::Phase::Running);
  EXPECT_EQ(siteFilesRefused_,
            std::vector<QString>{"The site sent zebsig.txt with a signature that does not verify "
                                 "with the site's key. It was not stored."});
  EXPECT_EQ(testing::ReadAll(StoreDir() + "/zebsig.txt"), "-- \r\nTest BBS")
      << "the copy the caller had stays";
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ConnectionTest, ASiteOfTheFirstLinkVersionIsCalledAgainInItWithoutSiteFiles) {
  site_.SpeakOnlyTheFirstVersion(true);
  CallOnce();
  // The Hello in version 2 is refused, and the same Connect calls again with version 1. The
  // refusal came before a Welcome, so the caller was not asked in the first attempt.
  EXPECT_EQ(site_.helloVersions(), (std::vector<std::uint16_t>{2, 1}));
  EXPECT_EQ(asked_.size(), 1u) << "the caller confirms a new site once";
  EXPECT_EQ(endings_, std::vector<QString>{"Disconnected."});

  // Upgraded, the site hands out its signature; downgraded again, the
  // stored copy is kept, since the old link says nothing of site files.
  site_.SpeakOnlyTheFirstVersion(false);
  site_.SetSiteFile("zebsig.txt", "-- \r\nTest BBS");
  CallUpToHello(2);
  EXPECT_EQ(siteFilesStored_, std::vector<QString>{"zebsig.txt"});
  site_.SpeakOnlyTheFirstVersion(true);
  CallUpToHello(3);
  // The first call gives 2 and 1, the second, with the site upgraded, just 2, and the third 2 and
  // 1 again. The older version is not remembered from call to call.
  EXPECT_EQ(site_.helloVersions(), (std::vector<std::uint16_t>{2, 1, 2, 2, 1}));
  // The single report is that of the second call; the calls in version 1 have no question about
  // site files.
  EXPECT_EQ(site_.siteFileReports().size(), 1u);
  EXPECT_EQ(testing::ReadAll(StoreDir() + "/zebsig.txt"), "-- \r\nTest BBS");
  EXPECT_TRUE(failures_.empty()) << failures_[0].toStdString();
}

// One way in which a pinned site differs on its second call. `change` is applied between the two
// calls, `what` is the wording the refusal must use for it, and the two flags are what the
// SiteChange must say.
struct PinChange {
  const char* name;
  std::function<void(TestSite&)> change;
  const char* what;
  bool certificateChanged;
  bool keyChanged;
};

class ChangedPinTest : public ConnectionTest, public ::testing::WithParamInterface<PinChange> {};

TEST_P(ChangedPinTest, StopsTheCallBeforeTheLoginWithWhatChangedFromWhatToWhat) {
  CallOnce();
  // Kept from before the change, to show afterwards that the refused call did not touch the file.
  const QByteArray pins = KnownSitesText();
  const SiteIdentity trusted = asked_.at(0);
  GetParam().change(site_);

  Connect();
  WaitForTheEnd();
  ASSERT_EQ(failures_.size(), 1u);
  const std::string text = failures_[0].toStdString();
  EXPECT_TRUE(failures_[0].startsWith(
      QString("The %1 of the site at 127.0.0.1:%2").arg(GetParam().what).arg(site_.port())))
      << text;
  EXPECT_TRUE(failures_[0].contains("replaces line 1 of " + dir_.filePath("config/known_sites")))
      << text;
  // The one login is from the first call, which ran before the change.
  EXPECT_EQ(site_.logins(), 1) << "no login went to the changed site";
  // A changed site is refused without the question for new sites; the count is still that of the
  // first call.
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(KnownSitesText(), pins) << "nothing is trusted without the caller";

  // What the caller is shown to decide on: both identities, whichever changed.
  ASSERT_EQ(whys_[0].kind, CallFailure::Kind::SiteChanged);
  ASSERT_TRUE(whys_[0].change);
  const SiteChange& change = *whys_[0].change;
  EXPECT_EQ(change.CertificateChanged(), GetParam().certificateChanged);
  EXPECT_EQ(change.KeyChanged(), GetParam().keyChanged);
  EXPECT_EQ(change.siteName, "Test BBS");
  EXPECT_EQ(change.trusted.line, 1);
  // The old side must match what the caller agreed to in the first call, the new side what the
  // site shows now. Where just the key changed, both sides carry the same certificate, since the
  // connection fills it in from the pin.
  EXPECT_EQ(change.Before().CertificateFingerprint(), trusted.CertificateFingerprint());
  EXPECT_EQ(change.Before().signingKey, trusted.signingKey);
  EXPECT_EQ(change.After().CertificateFingerprint(), site_.OpensslFingerprint());
  EXPECT_EQ(change.After().signingKey, site_.signingKey());
}

// The certificate alone, the key alone and both at once, because the connection notices them at
// different moments: the certificate during the TLS handshake, the key in the Welcome. The last
// argument names each case after its `name` instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Pins, ChangedPinTest,
    ::testing::Values(PinChange{"Certificate", [](TestSite& s) { s.NewCertificate(); },
                                "certificate", true, false},
                      PinChange{"SigningKey", [](TestSite& s) { s.NewSigningKey(); },
                                "module-signing key", false, true},
                      PinChange{"Both",
                                [](TestSite& s) {
                                  s.NewCertificate();
                                  s.NewSigningKey();
                                },
                                "certificate and module-signing key", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One way a running session ends from the site's side. `failure` picks the signal that must bring
// `message`; an empty leavesToSite means that the site must not have received a Leave.
struct RunningEnd {
  const char* name;
  std::function<void(TestSite&)> end;
  bool failure;
  const char* message;
  std::vector<std::string> leavesToSite;  // what bbsterm told the site
};

class RunningEndTest : public ConnectionTest, public ::testing::WithParamInterface<RunningEnd> {};

TEST_P(RunningEndTest, EndsTheModuleCleanlyAndKeepsTheMail) {
  Connect();
  // Waits for a window of the module rather than for its first packet, so that there is something
  // to close when the end comes.
  ASSERT_TRUE(SpinUntil([this] { return ui_.FindWindow("Option") != 0; }));
  const QString localStore = StoreDir() + "/" + testing::kSiteDir;
  ASSERT_TRUE(QDir(localStore).exists());

  GetParam().end(site_);
  WaitForTheEnd();
  const std::vector<QString> expected{GetParam().message};
  EXPECT_EQ(GetParam().failure ? failures_ : endings_, expected);
  // A call has one final word, so the other list must stay empty.
  EXPECT_TRUE((GetParam().failure ? endings_ : failures_).empty());
  // The call counts as ended only after the module is gone, so its windows must have disappeared
  // already, without more spinning.
  EXPECT_EQ(ui_.FindWindow("Option"), 0u);
  EXPECT_TRUE(ui_.MdiChildren(mdiClient_).empty());
  EXPECT_TRUE(QDir(localStore).exists());
  EXPECT_TRUE(QFile::exists(StoredModule()));
  // Waits only where a Leave is expected; it may arrive after the caller's side has finished.
  if (!GetParam().leavesToSite.empty()) {
    ASSERT_TRUE(SpinUntil([this] { return !site_.leaves().empty(); }));
  }
  EXPECT_EQ(site_.leaves(), GetParam().leavesToSite);
}

// A dropped link is a failure, while a site that leaves during the session ends it normally, with
// its own words as the message. In the third case the link stays up and the module ends itself on
// the packet it gets, so the connection supplies the text and is the one to send a Leave.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunningEndTest,
    ::testing::Values(RunningEnd{"LinkDropped", [](TestSite& s) { s.Drop(); }, true,
                                 "The connection to the site was lost."},
                      RunningEnd{
                          "SiteLeaves",
                          [](TestSite& s) { s.SendLeave("The BBS is closing for the night."); },
                          false, "The BBS is closing for the night."},
                      RunningEnd{"SiteSendsExit",
                                 [](TestSite& s) {
                                   const proto::OutPacket exit =
                                       proto::EmptyPacket(proto::Command::Exit, 0);
                                   // Sent as an ordinary packet of the session: the connection
                                   // passes it on unread, and it is the module that acts on it.
                                   s.SendPacket({exit.data(), exit.data() + exit.length});
                                 },
                                 false,
                                 "The session has ended.",
                                 {""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeb::bbsterm
