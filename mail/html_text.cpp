// HTML turned into text; see html_text.h. The tree is walked without
// recursion, and gumbo's memory is taken back block by block at the end
// rather than by its recursive release of the tree.
#include "mail/html_text.h"

#include <gumbo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mail/html_bounds.h"
#include "mail/text_layout.h"

namespace zeb::mail {
namespace {

// Every block gumbo takes, on a list, so that what is left at the end is
// freed without walking the tree.
class TrackedMemory {
 public:
  // The list is a ring through head_, which points at itself when empty, so linking and unlinking
  // have no null ends to handle.
  TrackedMemory() { head_.previous = head_.next = &head_; }
  ~TrackedMemory() {
    while (head_.next != &head_) Release(head_.next);
  }
  // A copy would have a head_ pointing into the same ring, and both destructors would free its
  // blocks.
  TrackedMemory(const TrackedMemory&) = delete;
  TrackedMemory& operator=(const TrackedMemory&) = delete;

  // Gumbo passes its userdata as `self`. The block's links stand in front of the memory handed
  // out, so the caller gets the address just past them.
  static void* Allocate(void* self, std::size_t size) {
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr) std::abort();  // as gumbo's own allocator would fail
    TrackedMemory* memory = static_cast<TrackedMemory*>(self);
    block->previous = &memory->head_;
    block->next = memory->head_.next;
    memory->head_.next->previous = block;
    memory->head_.next = block;
    return block + 1;
  }

  // Steps back from the caller's pointer to the links in front of it. The list itself is not
  // needed, as a block is unlinked through its neighbours.
  static void Deallocate(void*, void* pointer) {
    if (pointer != nullptr) Release(static_cast<Block*>(pointer) - 1);
  }

 private:
  // The alignment makes the size of Block a multiple of the strictest one, so the memory after it
  // suits any ordinary type, as malloc's does.
  struct alignas(std::max_align_t) Block {
    Block* previous;
    Block* next;
  };

  static void Release(Block* block) {
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
  }

  Block head_;
};

// Elements left out with all they hold. The walk does not go into them, so Leave is not called for
// them either.
bool IsSkipped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED:
      return true;
    default:
      return false;
  }
}

// Elements that get Block(true) on the way in and out. UL and OL are not listed, since their call
// depends on whether they stand in another list.
bool IsSeparatedBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_FIELDSET:
      return true;
    default:
      return false;
  }
}

// Elements that get Block(false) on the way in and out; none is in IsSeparatedBlock too. TD and TH
// are absent because the cells of a row share its line, parted by Gap.
bool IsLineBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_FRAMESET:
      return true;
    default:
      return false;
  }
}

// A missing attribute and an empty one look the same to callers. The view points into gumbo's tree
// and lasts only as long as that.
std::string_view Attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute == nullptr || attribute->value == nullptr ? std::string_view()
                                                             : std::string_view(attribute->value);
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a link's URL says nothing its text does not.
bool UrlIsText(std::string_view url, std::string_view text) {
  const auto bare = [](std::string_view s) {
    if (s.starts_with("mailto:")) s.remove_prefix(7);
    while (s.ends_with("/")) s.remove_suffix(1);
    return s;
  };
  return bare(url) == bare(text);
}

// Enter acts on the way down and Leave undoes it on the way up, so whatever Enter pushes or counts
// for a tag needs its counterpart in Leave. The state is not reset, so one object serves one Run.
class HtmlWalk {
 public:
  std::string Run(const GumboNode* root) {
    struct Step {
      const GumboNode* node;
      unsigned next;
    };
    // The path from the root to the current node, each with the index of its next child. It takes
    // the place of the call stack, so deep nesting costs heap memory only.
    std::vector<Step> path{{root, 0}};
    Enter(root);
    while (!path.empty()) {
      Step& step = path.back();
      const GumboVector* children = Children(step.node);
      if (children != nullptr && step.next < children->length) {
        // `next` moves on before the push below, which may move the vector's elements and leave
        // `step` dangling.
        const auto* child = static_cast<const GumboNode*>(children->data[step.next++]);
        // Only a node that Enter accepts is pushed and later left. A case that returns false must
        // therefore leave nothing to undo.
        if (Enter(child)) path.push_back({child, 0});
        continue;
      }
      Leave(step.node);
      path.pop_back();
    }
    return layout_.Finish();
  }

 private:
  struct List {
    bool ordered;
    int next;
  };

  static const GumboVector* Children(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      return &node->v.element.children;
    }
    return nullptr;
  }

  // Whether to go into the node's children.
  bool Enter(const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_DOCUMENT:
        return true;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        AddText(node->v.text.text);
        return false;
      case GUMBO_NODE_ELEMENT:
        return EnterElement(node);
      default:
        return false;
    }
  }

  void AddText(std::string_view text) {
    if (preformatted_ > 0) {
      layout_.Preformatted(text);
    } else {
      layout_.Text(text);
    }
    // Kept beside the layout's own copy so that LeaveLink can compare the link's words with its
    // URL. An image's alt text counts as words too.
    if (link_ != nullptr) linkText_.append(text);
  }

  bool EnterElement(const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    if (IsSkipped(tag)) return false;
    // These calls come before the switch pushes a prefix, and Leave makes its own after popping
    // it, so both fall outside the item or quotation.
    if (IsSeparatedBlock(tag)) layout_.Block(true);
    if (IsLineBlock(tag)) layout_.Block(false);
    switch (tag) {
      case GUMBO_TAG_BR:
        layout_.LineBreak();
        return false;
      case GUMBO_TAG_IMG: {
        const std::string_view alt = Trimmed(Attribute(node, "alt"));
        if (!alt.empty()) AddText("[" + std::string(alt) + "]");
        return false;
      }
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL: {
        layout_.Block(lists_.empty());  // a list in a list item is not set off
        // atoi gives 0 for a missing or unreadable start, and that becomes 1 below; start="5"
        // numbers the items 5, 6 and so on.
        const int start =
            tag == GUMBO_TAG_OL ? std::atoi(std::string(Attribute(node, "start")).c_str()) : 0;
        lists_.push_back({tag == GUMBO_TAG_OL, start != 0 ? start : 1});
        return true;
      }
      case GUMBO_TAG_LI: {
        std::string marker = "* ";
        // An item outside any list gets the "* " of an unordered one.
        if (!lists_.empty() && lists_.back().ordered) {
          marker = std::to_string(lists_.back().next++) + ". ";
        }
        // As wide as the marker, so "10. " is matched by four blanks. It is made before the marker
        // is moved from.
        std::string rest(marker.size(), ' ');
        layout_.PushPrefix(std::move(marker), std::move(rest));
        return true;
      }
      case GUMBO_TAG_BLOCKQUOTE:
        layout_.PushPrefix("> ", "> ");
        return true;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_PLAINTEXT:
        // A count rather than a flag, so that leaving an inner element does not end the outer
        // one's preformatted text.
        ++preformatted_;
        return true;
      case GUMBO_TAG_TR:
        // Each open row has its own count, so a table inside a cell does not disturb the row
        // around it.
        cells_.push_back(0);
        return true;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        // The count before the increment is 0 for a row's first cell, so gaps stand only between
        // cells. A cell outside any row adds none.
        if (!cells_.empty() && cells_.back()++ > 0) layout_.Gap();
        return true;
      case GUMBO_TAG_A:
        // With a link inside a link only the outer one is followed; Leave compares nodes, so the
        // inner one's end does not close it.
        if (link_ == nullptr) {
          link_ = node;
          linkText_.clear();
        }
        return true;
      default:
        return true;
    }
  }

  void Leave(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboTag tag = node->v.element.tag;
    switch (tag) {
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        // Popped before the test, so that an outermost list passes true here just as it did on
        // entering.
        if (!lists_.empty()) lists_.pop_back();
        layout_.Block(lists_.empty());
        break;
      case GUMBO_TAG_LI:
      case GUMBO_TAG_BLOCKQUOTE:
        layout_.PopPrefix();
        break;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_PLAINTEXT:
        --preformatted_;
        break;
      case GUMBO_TAG_TR:
        if (!cells_.empty()) cells_.pop_back();
        break;
      case GUMBO_TAG_A:
        if (link_ == node) LeaveLink();
        break;
      default:
        break;
    }
    if (IsSeparatedBlock(tag)) layout_.Block(true);
    if (IsLineBlock(tag)) layout_.Block(false);
  }

  void LeaveLink() {
    const std::string_view url = Trimmed(Attribute(link_, "href"));
    const std::string text(Trimmed(linkText_));
    // Cleared ahead of the returns below, so that every way out lets the next link be followed.
    link_ = nullptr;
    // A link within the page, a script or a link without words gets no URL after it.
    if (url.empty() || url.starts_with("#") || url.starts_with("javascript:") || text.empty()) {
      return;
    }
    if (UrlIsText(url, text)) return;
    layout_.Text(" <" + std::string(url) + ">");
  }

  TextLayout layout_{kHtmlWrapWidth};
  std::vector<List> lists_;
  std::vector<int> cells_;  // cells seen in each open row
  int preformatted_ = 0;
  const GumboNode* link_ = nullptr;
  std::string linkText_;
};

}  // namespace

std::string HtmlToText(std::string_view html) {
  // Gumbo's tree keeps pointers into the text it parsed, so this string has to outlive the walk.
  const std::string bounded = BoundedHtml(html);
  // Declared ahead of the parse and destroyed after the walk has returned its own string, so no
  // node is read once freed.
  TrackedMemory memory;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &TrackedMemory::Allocate;
  options.deallocator = &TrackedMemory::Deallocate;
  options.userdata = &memory;
  // Parse errors are not wanted here, so gumbo is told to record none.
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, bounded.data(), bounded.size());
  if (output == nullptr) return {};
  return HtmlWalk().Run(output->document);
  // `memory` takes back the tree and the output.
}

}  // namespace zeb::mail
