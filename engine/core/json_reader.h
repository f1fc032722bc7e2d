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

// Steps through JSON text piece by piece, for files that are mostly long
// lists of numbers read straight into arrays. Each call skips white space,
// then reads its piece or returns false; a caller meeting anything it does
// not expect reads the text with ReadJson instead, for the same values and
// messages.
class JsonScanner {
public:
    explicit JsonScanner(std::string_view text);
    // The character `c` (one of {}[]:,).
    bool Next(char c);
    bool String(std::string& out);
    // A number, as the value Json::parse gives for it.
    bool Number(Json& out);
    // Nothing but white space is left.
    bool AtEnd();

private:
    const char* p_;
    const char* end_;
};

}  // namespace engine
