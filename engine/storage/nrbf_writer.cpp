/*
 * Encodes a record in two stages: a full check against schema and limits, then a write into one
 * ByteWriter. The root's members come first, with lists left as references; a queue of lists then
 * yields the list objects, and a second queue their item arrays. One id counter runs through all
 * of it, so the order of the loops fixes the ids in the output. The writing helpers rely on the
 * check having passed.
 */
#include "engine/storage/nrbf_writer.h"

#include <bit>
#include <optional>

#include "engine/storage/nrbf_bytes.h"
#include "engine/storage/nrbf_format.h"
#include "engine/storage/nrbf_limits.h"

namespace engine::nrbf {

namespace {

constexpr int32_t kRootId = 1;
constexpr int32_t kLibraryId = 2;

bool IsList(MemberType type) { return type == MemberType::StringList || type == MemberType::Int32List; }

PrimitiveType PrimitiveOf(MemberType type) {
    switch (type) {
        case MemberType::Boolean: return PrimitiveType::Boolean;
        case MemberType::Int32: return PrimitiveType::Int32;
        case MemberType::Int64: return PrimitiveType::Int64;
        case MemberType::Single: return PrimitiveType::Single;
        case MemberType::Double: return PrimitiveType::Double;
        default: return PrimitiveType::Null;
    }
}

Error Unencodable(std::string message) { return Error{Error::Kind::Unencodable, 0, std::move(message)}; }

// Adds the string's record size to payload only once the text has passed both checks. A null
// string is accepted and adds nothing.
std::optional<Error> CheckText(const String& text, std::string_view where, size_t& payload) {
    if (!text) return std::nullopt;
    if (text->size() > kMaxStringBytes)
        return Unencodable(std::string(where) + " is longer than a string of a record may be (" +
                           std::to_string(kMaxStringBytes) + " bytes)");
    if (!IsValidUtf8(*text)) return Unencodable(std::string(where) + " is not valid UTF-8");
    payload += StringRecordBytes(text->size());
    return std::nullopt;
}

// Later casts of a list's size to int32_t depend on this check having passed.
std::optional<Error> CheckListSize(size_t size, std::string_view where) {
    if (size <= static_cast<size_t>(kMaxListEntries)) return std::nullopt;
    return Unencodable(std::string(where) + " has " + std::to_string(size) + " entries, more than a list of a record may (" +
                       std::to_string(kMaxListEntries) + ")");
}

// Returns the first fault found, or nullopt. The member count is compared first because the loop
// below indexes record.members by schema position.
std::optional<Error> CheckRecord(const ClassSchema& schema, const Record& record) {
    if (record.members.size() != schema.members.size())
        return Unencodable("the record has " + std::to_string(record.members.size()) + " members, " +
                           std::string(schema.className) + " has " + std::to_string(schema.members.size()));
    // Counted as the reader counts it, so it takes whatever is written.
    size_t payload = 0;
    for (size_t i = 0; i < schema.members.size(); ++i) {
        const Member& member = schema.members[i];
        const Value& value = record.members[i];
        const std::string where = "member '" + std::string(member.name) + "'";
        // Encode takes the declared types from the schema but picks each member's encoding from
        // the value, so a mismatch let through here would produce values that contradict their
        // metadata.
        if (TypeOf(value) != member.type)
            return Unencodable(where + " holds a " + std::string(ToString(TypeOf(value))) + ", expected " +
                               std::string(ToString(member.type)));
        if (const auto* text = std::get_if<String>(&value)) {
            if (auto error = CheckText(*text, where, payload)) return error;
        } else if (const auto* strings = std::get_if<StringList>(&value)) {
            if (auto error = CheckListSize(strings->size(), where)) return error;
            for (const String& entry : *strings) {
                if (auto error = CheckText(entry, where + " entry", payload)) return error;
            }
        } else if (const auto* numbers = std::get_if<Int32List>(&value)) {
            if (auto error = CheckListSize(numbers->size(), where)) return error;
            // Counts the entries, not the spare capacity the array is later padded to.
            payload += Int32ArrayBytes(static_cast<int32_t>(numbers->size()));
        }
    }
    if (payload > kMaxRecordPayload)
        return Unencodable("the record's strings and numbers take " + std::to_string(payload) +
                           " bytes, more than a record may hold (" + std::to_string(kMaxRecordPayload) + ")");
    return std::nullopt;
}

void WriteRecordType(ByteWriter& out, RecordType type) { out.WriteByte(static_cast<uint8_t>(type)); }

// Picks the form by length: a count of 1 gives one ObjectNull, 2 to 255 a one-byte count, 256 and
// up a four-byte count. A count of 0 writes nothing, so callers may flush an empty run without
// testing for it.
void WriteNulls(ByteWriter& out, int32_t count) {
    if (count == 1) {
        WriteRecordType(out, RecordType::ObjectNull);
    } else if (count > 1 && count < 256) {
        WriteRecordType(out, RecordType::ObjectNullMultiple256);
        out.WriteByte(static_cast<uint8_t>(count));
    } else if (count >= 256) {
        WriteRecordType(out, RecordType::ObjectNullMultiple);
        out.WriteInt32(count);
    }
}

// The format wants the type tags of all members first and their extra details after, hence two
// loops. For members Int32, String, StringList that is the tags Primitive, String, SystemClass,
// followed by the Int32 code and the list's class name; a String has no detail.
void WriteRootMemberTypes(ByteWriter& out, const ClassSchema& schema) {
    for (const Member& member : schema.members) {
        BinaryType type = BinaryType::Primitive;
        if (member.type == MemberType::String) type = BinaryType::String;
        if (IsList(member.type)) type = BinaryType::SystemClass;
        out.WriteByte(static_cast<uint8_t>(type));
    }
    for (const Member& member : schema.members) {
        if (member.type == MemberType::StringList) {
            out.WriteString(kStringListClassName);
        } else if (member.type == MemberType::Int32List) {
            out.WriteString(kInt32ListClassName);
        } else if (member.type != MemberType::String) {
            out.WriteByte(static_cast<uint8_t>(PrimitiveOf(member.type)));
        }
    }
}

void WritePrimitive(ByteWriter& out, const Value& value) {
    switch (TypeOf(value)) {
        case MemberType::Boolean: out.WriteByte(std::get<bool>(value) ? 1 : 0); break;
        case MemberType::Int32: out.WriteInt32(std::get<int32_t>(value)); break;
        case MemberType::Int64: out.WriteInt64(std::get<int64_t>(value)); break;
        case MemberType::Single: out.WriteUInt32(std::bit_cast<uint32_t>(std::get<float>(value))); break;
        case MemberType::Double: out.WriteUInt64(std::bit_cast<uint64_t>(std::get<double>(value))); break;
        default: break;
    }
}

// Writes a list object's header and layout but none of its values; the caller must go on with the
// three values in the order named here. The tags are followed by their details: StringArray has
// none, so a string list ends with two Int32 codes and an Int32 list with three.
void WriteListMetadata(ByteWriter& out, int32_t id, bool strings) {
    WriteRecordType(out, RecordType::SystemClassWithMembersAndTypes);
    out.WriteInt32(id);
    out.WriteString(strings ? kStringListClassName : kInt32ListClassName);
    out.WriteInt32(3);
    out.WriteString(kListItemsMember);
    out.WriteString(kListSizeMember);
    out.WriteString(kListVersionMember);
    out.WriteByte(static_cast<uint8_t>(strings ? BinaryType::StringArray : BinaryType::PrimitiveArray));
    out.WriteByte(static_cast<uint8_t>(BinaryType::Primitive));
    out.WriteByte(static_cast<uint8_t>(BinaryType::Primitive));
    if (!strings) out.WriteByte(static_cast<uint8_t>(PrimitiveType::Int32));
    out.WriteByte(static_cast<uint8_t>(PrimitiveType::Int32));
    out.WriteByte(static_cast<uint8_t>(PrimitiveType::Int32));
}

int32_t ListSize(const Value& list) {
    if (const auto* strings = std::get_if<StringList>(&list)) return static_cast<int32_t>(strings->size());
    return static_cast<int32_t>(std::get<Int32List>(list).size());
}

// Work still to be written under an id already given out: the list object's id in the queue of
// lists, the array's in the queue of arrays. The pointer refers into the record passed to Encode,
// which outlives both queues.
struct Pending {
    const Value* list;
    int32_t id;
};

}  // namespace

Result<std::string> Encode(const ClassSchema& schema, const Record& record) {
    if (auto error = CheckRecord(schema, record)) return Result<std::string>::Fail(std::move(*error));

    ByteWriter out;
    WriteRecordType(out, RecordType::SerializedStreamHeader);
    out.WriteInt32(kRootId);
    out.WriteInt32(kHeaderId);
    out.WriteInt32(kMajorVersion);
    out.WriteInt32(kMinorVersion);

    WriteRecordType(out, RecordType::BinaryLibrary);
    out.WriteInt32(kLibraryId);
    out.WriteString(schema.libraryName);

    WriteRecordType(out, RecordType::ClassWithMembersAndTypes);
    out.WriteInt32(kRootId);
    out.WriteString(schema.className);
    out.WriteInt32(static_cast<int32_t>(schema.members.size()));
    for (const Member& member : schema.members) out.WriteString(member.name);
    WriteRootMemberTypes(out, schema);
    out.WriteInt32(kLibraryId);

    // Ids 1 and 2 belong to the root and the library. With the members String "a" and StringList
    // {"x"}, the string gets 3, the list 4, its array 5 and the entry "x" 6.
    int32_t nextId = kLibraryId + 1;
    std::vector<Pending> lists;
    for (const Value& value : record.members) {
        const MemberType type = TypeOf(value);
        if (IsList(type)) {
            // The list gets its id now, in member order, but its body only after the root is
            // complete; the reference points forward to it.
            lists.push_back({&value, nextId++});
            WriteRecordType(out, RecordType::MemberReference);
            out.WriteInt32(lists.back().id);
        } else if (type == MemberType::String) {
            const String& text = std::get<String>(value);
            if (!text) {
                WriteRecordType(out, RecordType::ObjectNull);
            } else {
                WriteRecordType(out, RecordType::BinaryObjectString);
                out.WriteInt32(nextId++);
                out.WriteString(*text);
            }
        } else {
            WritePrimitive(out, value);
        }
    }

    // Index 0 for strings, 1 for Int32: the id whose metadata later lists of
    // that type reuse, and the empty array they share.
    int32_t metadataId[2] = {0, 0};
    // Zero means not set yet, which is unambiguous since the ids given out start at 1.
    int32_t emptyArrayId[2] = {0, 0};
    std::vector<Pending> arrays;
    for (const Pending& list : lists) {
        const int kind = std::holds_alternative<StringList>(*list.list) ? 0 : 1;
        const int32_t size = ListSize(*list.list);
        int32_t arrayId;
        // Only the first empty list of a kind queues an array; a later one points at the same id,
        // so that array is written once.
        if (size == 0 && emptyArrayId[kind] != 0) {
            arrayId = emptyArrayId[kind];
        } else {
            arrayId = nextId++;
            arrays.push_back({list.list, arrayId});
            if (size == 0) emptyArrayId[kind] = arrayId;
        }
        // ClassWithId borrows the layout of an object that has already appeared, so the first list
        // of a kind has to carry the full metadata.
        if (metadataId[kind] == 0) {
            metadataId[kind] = list.id;
            WriteListMetadata(out, list.id, kind == 0);
        } else {
            WriteRecordType(out, RecordType::ClassWithId);
            out.WriteInt32(list.id);
            out.WriteInt32(metadataId[kind]);
        }
        WriteRecordType(out, RecordType::MemberReference);
        out.WriteInt32(arrayId);
        out.WriteInt32(size);
        out.WriteInt32(size);  // _version: one change per added item
    }

    for (const Pending& array : arrays) {
        const int32_t size = ListSize(*array.list);
        const int32_t capacity = ListCapacityFor(size);
        if (const auto* strings = std::get_if<StringList>(array.list)) {
            WriteRecordType(out, RecordType::ArraySingleString);
            out.WriteInt32(array.id);
            out.WriteInt32(capacity);
            // Nulls are counted, not written, until a real string or the end of the array flushes
            // them as one run.
            int32_t nulls = 0;
            for (const String& entry : *strings) {
                if (!entry) {
                    ++nulls;
                    continue;
                }
                WriteNulls(out, nulls);
                nulls = 0;
                WriteRecordType(out, RecordType::BinaryObjectString);
                out.WriteInt32(nextId++);
                out.WriteString(*entry);
            }
            // Trailing null entries and unused slots merge into one run: {"a", null, null} has
            // size 3 and capacity 4, so 2 + 1 gives a run of 3.
            WriteNulls(out, nulls + (capacity - size));
        } else {
            WriteRecordType(out, RecordType::ArraySinglePrimitive);
            out.WriteInt32(array.id);
            out.WriteInt32(capacity);
            out.WriteByte(static_cast<uint8_t>(PrimitiveType::Int32));
            for (int32_t number : std::get<Int32List>(*array.list)) out.WriteInt32(number);
            // The array declares capacity elements, so the spare slots must be filled: 5 numbers
            // in a capacity of 8 are followed by 3 zeros.
            for (int32_t i = size; i < capacity; ++i) out.WriteInt32(0);
        }
    }

    WriteRecordType(out, RecordType::MessageEnd);
    return Result<std::string>::Ok(out.Take());
}

}  // namespace engine::nrbf
