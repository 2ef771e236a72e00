// Random base names; see base_name.h.
#include "site/delivery/base_name.h"

#include <random>
#include <string_view>

namespace zeb::site {
namespace {

// One alphabet serves both drawing and checking, so a name from RandomBaseName passes IsBaseName.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

std::string RandomBaseName() {
  static std::random_device source;
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string name(kBaseNameLength, ' ');
  for (char& c : name) c = kAlphabet[pick(source)];
  return name;
}

bool IsBaseName(const std::string& name) {
  // An empty name needs its own test, as the search below finds nothing wrong in it.
  if (name.empty() || name.size() > kBaseNameLength) return false;
  return name.find_first_not_of(kAlphabet) == std::string::npos;
}

}  // namespace zeb::site
