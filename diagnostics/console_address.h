// How messages and diagnostic lines name a console address or value.
#pragma once

#include <cstdint>
#include <string>

namespace zorvane::diagnostics {

// Lower-case hexadecimal digits without padding ("1fdc9d").
std::string hex_digits(uint64_t value);

// "$" and the hexadecimal digits, as error messages name an address ("$1fdc9d").
std::string console_address(uint64_t value);

// Trace lines print a 24-bit address upper case and six digits wide ("$1FDC9D").
std::string console_address_field(uint32_t value);

}  // namespace zorvane::diagnostics
