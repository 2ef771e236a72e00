// The To text read as an address list; see address_list.h.
//
// Two passes: the lexer cuts the text into words (atext, dots and 8-bit
// bytes), quoted strings, domain literals, comments, blanks and the
// specials < > , : ; @; then the words, quoted strings, literals and '@'
// that touch make units (an address, or one word of a name), and the parser
// walks units and specials element by element.
#include "proto/address_list.h"

namespace zeb::proto {
namespace {

enum class ItemKind { Unit, Special, Blank, Comment };

// Offsets are half open into the parsed text, so the spelling as typed can still be cut out after
// decoding: "Ann Lee" in quotes spans 9 bytes while its decoded text has 7. Blanks and specials
// leave decoded empty.
struct Item {
  ItemKind kind = ItemKind::Unit;
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
  std::string decoded;  // a unit's or comment's text, quotes and pairs taken away
  char special = 0;
  bool hasAt = false;  // a unit with '@' outside its quotes and literals
};

// The cast matters where char is signed: a byte from 0x80 up would compare as negative and count
// as a control. Tab is let through because the lexer takes it as a blank.
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

// The dot counts as a word byte, so "a.b" is one word. A ')', ']' or '\' that turns up outside its
// construct is neither a word byte nor a list special, and ends in Run's Syntax branch.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u > 0x20 && u < 0x7F &&
                       std::string_view("<>,:;@\"()[]\\").find(c) == std::string_view::npos);
}

bool IsListSpecial(char c) {
  return std::string_view("<>,:;").find(c) != std::string_view::npos;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The items of the text; false, with the problem in *list, when it cannot
  // be cut into them.
  bool Run(std::vector<Item>* items, AddressList* list) {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t') {
        // Skip runs as an argument, so at_ is already past the blanks when Push reads it as the
        // end. One item takes the whole run of blanks, which lets the parser look exactly two
        // items back for the previous unit.
        Push(items, ItemKind::Blank, Skip([](char b) { return b == ' ' || b == '\t'; }));
      } else if (c == '(') {
        if (!Comment(items)) return Fail(list, ListProblem::Unclosed);
      } else if (IsListSpecial(c)) {
        items->push_back({.kind = ItemKind::Special, .start = at_, .end = at_ + 1, .special = c});
        ++at_;
      } else if (c == '"' || c == '[' || c == '@' || IsWordByte(c)) {
        if (!Unit(items)) return Fail(list, ListProblem::Unclosed);
      } else {
        return Fail(list, ListProblem::Syntax);
      }
    }
    return true;
  }

 private:
  template <typename Pred>
  std::size_t Skip(Pred pred) {
    const std::size_t start = at_;
    while (at_ < text_.size() && pred(text_[at_])) ++at_;
    return start;
  }

  void Push(std::vector<Item>* items, ItemKind kind, std::size_t start) {
    items->push_back({.kind = kind, .start = start, .end = at_});
  }

  // The culprit runs from at_ to the end of the text, so a caller must leave at_ on the offending
  // byte; Comment and Unit step back to the opening character for this.
  bool Fail(AddressList* list, ListProblem problem) {
    list->problem = problem;
    list->culprit = std::string(text_.substr(at_));
    return false;
  }

  // A quoted string or comment body from at_ (past its opening) to its
  // close; pairs resolved into *decoded. False when it does not close.
  bool Delimited(char close, bool nests, std::string* decoded) {
    // The opening character is already consumed, hence depth 1. An inner ')' only lowers the depth
    // and is kept: "(a(b)c)" decodes to "a(b)c". On failure at_ stays where it was.
    int depth = 1;
    for (std::size_t i = at_; i < text_.size(); ++i) {
      const char c = text_[i];
      // An escaped byte is copied without being tested, so it can neither close nor nest. A
      // backslash as the very last byte has no partner, is taken as an ordinary byte, and the
      // construct ends up unclosed.
      if (c == '\\' && i + 1 < text_.size()) {
        *decoded += text_[++i];
        continue;
      }
      if (nests && c == '(') ++depth;
      if (c == close && --depth == 0) {
        at_ = i + 1;
        return true;
      }
      *decoded += c;
    }
    return false;
  }

  bool Comment(std::vector<Item>* items) {
    Item item{.kind = ItemKind::Comment, .start = at_};
    ++at_;
    if (!Delimited(')', true, &item.decoded)) {
      at_ = item.start;
      return false;
    }
    item.end = at_;
    items->push_back(std::move(item));
    return true;
  }

  // Words, quoted strings, literals and '@' that touch.
  bool Unit(std::vector<Item>* items) {
    // Run calls this only on a byte that one of the branches accepts, so a unit is never empty and
    // its last byte can be read at end - 1.
    Item item{.kind = ItemKind::Unit, .start = at_};
    while (at_ < text_.size()) {
      const char c = text_[at_];
      const std::size_t start = at_;
      if (c == '"' || c == '[') {
        ++at_;
        std::string inside;
        if (!Delimited(c == '"' ? '"' : ']', false, &inside)) {
          // Points at the unclosed quote or bracket rather than the start of the unit: for ann"x
          // the culprit is "x.
          at_ = start;
          return false;
        }
        // A quoted string contributes its resolved content, but a domain literal is copied as
        // typed, brackets and backslashes included.
        item.decoded += c == '"' ? inside : std::string(text_.substr(start, at_ - start));
      } else if (c == '@') {
        item.hasAt = true;
        item.decoded += c;
        ++at_;
      } else if (IsWordByte(c)) {
        Skip(IsWordByte);
        item.decoded += text_.substr(start, at_ - start);
      } else {
        break;
      }
    }
    item.end = at_;
    items->push_back(std::move(item));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Works on one element at a time. Name words wait in pending_ until a '<' or ':' turns them into a
// name, or the end of the element shows that they were a bare address or a mistake. The items are
// held by reference and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<Item>& items, AddressList* list)
      : text_(text), items_(items), list_(list) {}

  void Run() {
    // i_ is a member because the steps look at neighbouring items and TakeAngle moves it on to its
    // '>'. The first problem stops the walk, so a later one cannot overwrite it.
    for (i_ = 0; i_ < items_.size() && list_->ok(); ++i_) Step(items_[i_]);
    // The last element has no comma after it and must be closed here. Empty elements are accepted,
    // so a text of only blanks, commas or comments gets through to the NoAddress test.
    if (list_->ok()) EndElement();
    if (list_->ok() && list_->addresses.empty()) list_->problem = ListProblem::NoAddress;
  }

 private:
  void Step(const Item& item) {
    switch (item.kind) {
      case ItemKind::Unit:
        TakeUnit(item);
        break;
      case ItemKind::Comment:
        if (InsideAUnit()) return Problem(ListProblem::Syntax, item.start, items_[i_ + 1].end);
        // Position and length leave out the parentheses: "(Bob)" at offset 4 is recorded as start
        // 5, length 3.
        list_->comments.push_back({item.start + 1, item.end - item.start - 2, item.decoded});
        phraseBroken_ = true;
        break;
      case ItemKind::Blank:
        break;
      case ItemKind::Special:
        TakeSpecial(item);
        break;
    }
  }

  std::string Written(std::size_t start, std::size_t end) const {
    return std::string(text_.substr(start, end - start));
  }

  void Problem(ListProblem problem, std::size_t start, std::size_t end,
               AddressFault fault = AddressFault::None) {
    list_->problem = problem;
    list_->fault = fault;
    list_->culprit = Written(start, end);
  }

  // A comment with a unit touching it on both sides: "a(b)@c".
  bool InsideAUnit() const {
    return i_ > 0 && i_ + 1 < items_.size() && items_[i_ - 1].kind == ItemKind::Unit &&
           items_[i_ + 1].kind == ItemKind::Unit;
  }

  // Two units with only blanks between that make one address: one ends or
  // the other starts with '@', or with '.' where one holds an '@'.
  bool JoinsPrevious(const Item& unit) const {
    // Touching units are already one item, so a split address shows up as unit, blank, unit.
    if (i_ < 2 || items_[i_ - 1].kind != ItemKind::Blank || items_[i_ - 2].kind != ItemKind::Unit) {
      return false;
    }
    const Item& previous = items_[i_ - 2];
    const char last = text_[previous.end - 1];
    const char first = text_[unit.start];
    const bool dot = (last == '.' || first == '.') && (previous.hasAt || unit.hasAt);
    return last == '@' || first == '@' || dot;
  }

  void TakeUnit(const Item& unit) {
    // Has to come before the name handling, or the "ann" of "ann @example.org" would be reported
    // as a name without an address.
    if (JoinsPrevious(unit)) {
      return Problem(ListProblem::Address, items_[i_ - 2].start, unit.end, AddressFault::Blank);
    }
    if (!unit.hasAt) {
      // Extends the current run and keeps the blanks as typed. With a run open and no comment
      // since, the item before this unit is always a blank, as the specials either empty pending_
      // or end the parse. After a comment a new run starts, so "Ann (x) Lee" gives two phrases.
      if (!pending_.empty() && !phraseBroken_) {
        pending_.back().end = unit.end;
        pending_.back().decoded += Written(items_[i_ - 1].start, items_[i_ - 1].end);
        pending_.back().decoded += unit.decoded;
      } else {
        pending_.push_back(unit);
      }
      phraseBroken_ = false;
      // Counts words, not runs: "Ann Lee" is one run but two words, and EndElement must tell it
      // from a lone "ann".
      ++pendingWords_;
      return;
    }
    if (!pending_.empty()) return NameWithoutAddress();
    TakeAddress(unit);
  }

  void TakeAddress(const Item& unit) {
    // The address is checked and stored as typed, quotes included, not in its decoded form.
    const std::string address = Written(unit.start, unit.end);
    const AddressFault fault = AddressFaultOf(address);
    if (fault != AddressFault::None) {
      return Problem(ListProblem::Address, unit.start, unit.end, fault);
    }
    list_->addresses.push_back(address);
    ++elementAddresses_;
  }

  void NameWithoutAddress() {
    Problem(ListProblem::NameWithoutAddress, pending_.front().start, pending_.back().end);
  }

  // The pending words become a display or group name.
  void TakeName() {
    for (const Item& run : pending_) {
      list_->phrases.push_back({run.start, run.end - run.start, run.decoded});
    }
    ClearName();
  }

  void ClearName() {
    pending_.clear();
    pendingWords_ = 0;
    phraseBroken_ = false;
  }

  void EndElement() {
    // A single word with no address beside it, such as "ann", is tried as an address itself.
    // Several words, or words following an address, are a name that lacks one.
    if (pendingWords_ == 1 && elementAddresses_ == 0) {
      // Copied, because ClearName destroys the pending item before TakeAddress reads it.
      const Item word = pending_.front();
      ClearName();
      TakeAddress(word);
    } else if (!pending_.empty()) {
      return NameWithoutAddress();
    }
    elementAddresses_ = 0;
  }

  void TakeSpecial(const Item& item) {
    switch (item.special) {
      case '<':
        return TakeAngle(item);
      case ',':
        return EndElement();
      case ':':
        // A group needs a name, cannot open inside another group, and cannot follow an address in
        // the same element.
        if (inGroup_ || elementAddresses_ != 0 || pending_.empty()) {
          return Problem(ListProblem::Syntax, item.start, text_.size());
        }
        TakeName();
        inGroup_ = true;
        return;
      case ';':
        if (!inGroup_) return Problem(ListProblem::Syntax, item.start, text_.size());
        // The last member needs no comma before the ';', so it is closed here. Commas leave
        // inGroup_ alone and merely separate members.
        EndElement();
        inGroup_ = false;
        return;
      default:  // '>' without '<'
        return Problem(ListProblem::Syntax, item.start, text_.size());
    }
  }

  // "<" address ">", blanks and comments around the address allowed.
  void TakeAngle(const Item& open) {
    // Stops at the first special of whatever kind. A '>' inside quotes or a comment belongs to
    // that item and does not count. "<a@b, c@d>" stops at the comma and is a Syntax problem with
    // culprit "<a@b,".
    std::size_t close = i_ + 1;
    while (close < items_.size() && items_[close].kind != ItemKind::Special) ++close;
    if (close == items_.size()) return Problem(ListProblem::Unclosed, open.start, text_.size());
    if (items_[close].special != '>') {
      return Problem(ListProblem::Syntax, open.start, items_[close].end);
    }
    std::vector<std::size_t> units;
    for (std::size_t k = i_ + 1; k < close; ++k) {
      if (items_[k].kind == ItemKind::Unit) units.push_back(k);
    }
    if (units.empty()) return Problem(ListProblem::Syntax, open.start, items_[close].end);
    // Units never touch, so two of them mean the address was split by a blank or a comment; the
    // culprit covers everything from the first to the last.
    if (units.size() > 1) {
      return Problem(ListProblem::Address, items_[units.front()].start, items_[units.back()].end,
                     AddressFault::Blank);
    }
    TakeName();
    for (std::size_t k = i_ + 1; k < close; ++k) {
      if (items_[k].kind == ItemKind::Comment) Step(items_[k]);
    }
    TakeAddress(items_[units.front()]);
    // Leaves i_ on the '>', and the increment in Run steps past it. Otherwise TakeSpecial would
    // meet that '>' and report it as stray.
    i_ = close;
  }

  std::string_view text_;
  const std::vector<Item>& items_;
  AddressList* list_;
  std::size_t i_ = 0;
  std::vector<Item> pending_;  // runs of name words, each run between blanks only
  int pendingWords_ = 0;
  bool phraseBroken_ = false;  // a comment since the last name word
  int elementAddresses_ = 0;
  bool inGroup_ = false;
};

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string FaultSentence(AddressFault fault, const std::string& address) {
  switch (fault) {
    case AddressFault::EightBit:
      return "The address " + Quoted(address) +
             " holds a letter that is not plain ASCII (such as an accented letter); an "
             "Internet address cannot carry it.";
    case AddressFault::LeadingDash:
      return "The address " + Quoted(address) +
             " begins with a dash, which no mail system takes as an address.";
    case AddressFault::Blank:
      return "The address " + Quoted(address) +
             " has a blank inside it; an address holds no blanks outside double quotes.";
    case AddressFault::ControlByte:
      return "The address " + Quoted(address) + " holds a control character.";
    default:
      return Quoted(address) + " is not a mail address.";
  }
}

}  // namespace

AddressList ParseAddressList(std::string_view text) {
  AddressList list;
  // Checked over the whole text before lexing, so a line break is refused even inside quotes or
  // comments. No culprit is recorded, and the sentence for this problem quotes none.
  for (const char c : text) {
    if (IsControl(c)) {
      list.problem = ListProblem::ControlByte;
      return list;
    }
  }
  std::vector<Item> items;
  if (Lexer(text).Run(&items, &list)) Parser(text, items, &list).Run();
  // Addresses are stored as the walk goes, so those ahead of a fault are dropped: a list with a
  // problem never yields a partial set of recipients. Phrases and comments already gathered stay.
  if (!list.ok()) list.addresses.clear();
  return list;
}

std::string ListProblemSentence(const AddressList& list) {
  switch (list.problem) {
    case ListProblem::None:
      return {};
    case ListProblem::NoAddress:
      return "Please write the address this mail is for in the To field.";
    case ListProblem::ControlByte:
      return "The To field holds a control character (such as a line break); please type the "
             "addresses again.";
    case ListProblem::Unclosed:
      return "The To field has a quote, parenthesis or bracket that is not closed: " +
             Quoted(list.culprit) + ".";
    case ListProblem::NameWithoutAddress:
      return Quoted(list.culprit) +
             " in the To field is not an address; write a name before its address in angle "
             "brackets, as in Ann Lee <ann@example.org>, and separate addresses with commas.";
    case ListProblem::Address:
      return FaultSentence(list.fault, list.culprit);
    // Leaves the switch for the general sentence below, which quotes the culprit.
    case ListProblem::Syntax:
      break;
  }
  return "The To field could not be read as a list of addresses: " + Quoted(list.culprit) + ".";
}

}  // namespace zeb::proto
