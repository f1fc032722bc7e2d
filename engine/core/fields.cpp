/*
 * Matches the members of a JSON object to a class's declared fields, and holds the number,
 * reference and colour parsing behind the codecs. BindFields finds each key in the FieldSet and
 * lets that field's reader store the value. Errors throw out of the walk, so fields bound before
 * the bad one keep their new values.
 */
#include "engine/core/fields.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/field_codecs.h"

namespace engine {

void BindFields(const FieldSet& fields, std::string_view typeName, void* object, const Json& value, BindContext& ctx,
                std::initializer_list<std::string_view> reserved) {
    if (!value.is_object()) ctx.Fail("expected an object of fields");
    // Keys come in sorted order, not in file or declaration order. Fields that the JSON leaves out
    // are not touched and keep their defaults.
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool skip = false;
        for (std::string_view r : reserved) skip = skip || it.key() == r;
        if (skip) continue;
        // Entered before the lookup, so that an unknown key is reported under its own path.
        BindContext::Scope scope(ctx, it.key());
        const FieldSet::Field* field = fields.Find(it.key());
        if (!field) ctx.Fail("unknown field \"" + it.key() + "\" of " + std::string(typeName));
        field->read(object, it.value(), ctx);
    }
}

namespace detail {

float ReadFloat(const Json& v, BindContext& ctx) {
    if (!v.is_number()) ctx.Fail("expected a number");
    const double d = v.get<double>();
    // The limit lies below the largest float, about 3.4e38, so the cast cannot overflow.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) ctx.Fail("number out of range");
    return static_cast<float>(d);
}

void ReadFloats(const Json& v, BindContext& ctx, float* out, size_t minCount, size_t maxCount) {
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount) {
        ctx.Fail(minCount == maxCount ? "expected a list of " + std::to_string(minCount) + " numbers"
                                      : "expected a list of " + std::to_string(minCount) + " to " +
                                            std::to_string(maxCount) + " numbers");
    }
    // Only v.size() entries are written; when the list is shorter than maxCount, the rest of out
    // keeps the caller's values.
    for (size_t i = 0; i < v.size(); ++i) {
        // The element's place is only worked out for a message.
        const Json& e = v[i];
        // Same test as in ReadFloat, and the two must agree: an element that fails here goes on to
        // ReadFloat to raise the error with its index in the path.
        if (e.is_number()) {
            const double d = e.get<double>();
            if (std::isfinite(d) && std::fabs(d) <= 3.0e38) {
                out[i] = static_cast<float>(d);
                continue;
            }
        }
        BindContext::Scope scope(ctx, i);
        out[i] = ReadFloat(e, ctx);
    }
}

std::string ReadReference(const Json& v, BindContext& ctx) {
    // contains comes before v["ref"], since operator[] on a const value needs the key to exist.
    if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string() || v.size() != 1)
        ctx.Fail("expected a reference {\"ref\": \"id\"} or null");
    return v["ref"].get<std::string>();
}

}  // namespace detail

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void FieldCodec<Color>::Read(const Json& v, Color& out, BindContext& ctx) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        float channels[4] = {0, 0, 0, 1};
        // Seven or nine characters give three or four pairs, which keeps c inside channels.
        // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha left at 1.
        for (size_t i = 1, c = 0; i + 1 < s.size(); i += 2, ++c) {
            const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {channels[0], channels[1], channels[2], channels[3]};
        return;
    }
    float channels[4] = {0, 0, 0, 1};
    detail::ReadFloats(v, ctx, channels, 3, 4);
    out = {channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace engine
