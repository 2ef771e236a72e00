// Asio's own compiled part (separate compilation), built once here rather
// than in every file that uses Asio.
#include <asio/impl/src.hpp>
#include <asio/ssl/impl/src.hpp>
