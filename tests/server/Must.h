// A nested table, vector or string that a test expects present: a missing one fails the test
// (an exception, which the test framework reports) instead of reading through null.
#pragma once

#include <stdexcept>

namespace server::test {

template <typename T>
const T& Must(const T* field) {
  if (field == nullptr) throw std::logic_error("an expected field is missing");
  return *field;
}

}  // namespace server::test
