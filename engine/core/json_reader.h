#pragma once
// Reads JSON text into a Json value several times faster than Json::parse,
// for the megabytes of a scene file. The value is the one Json::parse
// gives, number kinds included (unsigned for a plain whole number, signed
// for a negative one, floating otherwise); a repeated key keeps its last
// value. Text this reader does not take on its own (any error, nesting
// deeper than 256, a number out of range) goes to Json::parse, so what it
// accepts and how it reports an error stay exactly the same.
#include <string_view>

#include "engine/core/fields.h"

namespace engine {

// Throws Json::parse_error as Json::parse does.
Json ReadJson(std::string_view text);

}  // namespace engine
