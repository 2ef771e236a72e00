// Work that follows a message's nesting inside GMime (its parser, its
// writer, the release of its tree) recurses as deep as GMime lets a message
// nest, about a thousand levels. Such work runs here, on a thread of its own
// whose stack is large enough for that depth with room to spare, the
// sanitizers' larger frames included, whatever stack the caller's thread has.
// The stack is address space reserved up front; only what the work touches
// becomes memory.
#pragma once

#include <cstddef>
#include <functional>

namespace zeb::mail {

inline constexpr std::size_t kLargeStackBytes = std::size_t{512} << 20;

// Runs `work` to its end on the large stack and returns when it has; an
// exception it throws is thrown again here. When no thread can be started
// the work runs on the caller's thread.
void RunOnLargeStack(const std::function<void()>& work);

}  // namespace zeb::mail
