#pragma once
// A number from outside input as a person writes it in a message: the
// shortest text that reads back as the same value, without padding zeros
// ("29.97", not "29.970000") and with a short exponent for the huge and the
// tiny ("1e300", not three hundred digits).

#include <string>

namespace tessavolta {

std::string number_text(double value);

}  // namespace tessavolta
