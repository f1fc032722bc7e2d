/*
 * Decodes one serialized object graph into a Record laid out by a ClassSchema, in two passes.
 * Scanning walks the stream once and fills tables of class layouts, libraries, objects and value
 * slots, with references kept as plain ids because their target may be defined later. Resolving
 * then starts at the root id and follows the schema's members through those tables, copying out
 * values. Both passes report problems through the same ByteReader, whose ok() state steers the
 * control flow. A result counts only if that state is still ok after the final reference check.
 */
#include "engine/storage/nrbf_reader.h"

#include <bit>
#include <unordered_map>
#include <vector>

#include "engine/storage/nrbf_bytes.h"
#include "engine/storage/nrbf_format.h"
#include "engine/storage/nrbf_limits.h"

namespace engine::nrbf {

namespace {

// Describes one member as a class record declares it, and also serves as the pattern ExpectedInfo
// builds for comparison. The strings are views, so the text they point to must outlive the
// decoder's tables.
struct MemberInfo {
    std::string_view name;
    BinaryType type = BinaryType::Primitive;
    PrimitiveType primitive = PrimitiveType::Null;  // Primitive and PrimitiveArray
    std::string_view className;                     // SystemClass and Class
};

// One layout can serve many objects: a full class record creates it, and later ClassWithId records
// point back to it by index. Member order here is the order in which each object's values are
// written.
struct ClassLayout {
    size_t offset = 0;  // of the record that defined it
    std::string_view name;
    bool system = false;
    int32_t libraryId = 0;  // when not a system class
    std::vector<MemberInfo> members;
};

// A member value or array entry as written.
struct Slot {
    // The kind decides which of the fields below mean anything. A default Slot is a single null,
    // which is why the scanners return or store it untouched for ObjectNull.
    enum class Kind : uint8_t { Primitive, Null, Reference };
    Kind kind = Kind::Null;
    // Where the value starts in the stream; kept so that errors found in the second pass can still
    // point at the exact place.
    size_t offset = 0;
    int32_t id = 0;         // Reference (an inline string is a reference to itself)
    int32_t nullCount = 1;  // Null: entries the run covers
    // Holds 32-bit values zero-extended and 64-bit values whole. Resolve narrows or bit-casts them
    // back according to the member type.
    uint64_t bits = 0;      // Primitive
};

// An index entry for anything that has an object id. Values stay outside it: instances and string
// arrays point to a contiguous stretch of slots_, while strings and Int32 arrays keep a view of
// their text or raw bytes.
struct Object {
    enum class Kind : uint8_t { Instance, String, StringArray, Int32Array };
    Kind kind = Kind::String;
    size_t offset = 0;
    // Index into layouts_, not a pointer, because that vector may reallocate as more classes are
    // scanned.
    uint32_t layout = 0;     // Instance
    size_t firstSlot = 0;    // Instance: one per member; StringArray: its entries
    // Can be smaller than length, since a run of nulls takes one slot. For an instance it stays 0,
    // as the layout's member count says how many slots it has.
    size_t slotCount = 0;    // StringArray
    int32_t length = 0;      // StringArray, Int32Array
    std::string_view text;   // String; Int32Array: the raw values
};

// Takes the raw byte so that a type without a name can still be reported by its number.
std::string RecordTypeName(uint8_t type) {
    const std::string_view name = ToString(static_cast<RecordType>(type));
    if (name == "unknown") return "record type " + std::to_string(type);
    return "record type " + std::to_string(type) + " (" + std::string(name) + ")";
}

// Names from the file, made safe to put in a log line.
std::string Quote(std::string_view text) {
    constexpr size_t kLongest = 120;
    std::string out = "\"";
    size_t end = text.size();
    // Cuts long text without splitting a UTF-8 character: while the first dropped byte is a
    // continuation byte, the cut moves back. With 130 bytes and a two-byte character at positions
    // 119 and 120, end goes from 120 to 119 and the whole character is left out.
    if (end > kLongest) {
        end = kLongest;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    for (size_t i = 0; i < end; ++i) {
        // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be
        // negative and would pass the test for control characters, turning them into question
        // marks.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    if (end < text.size()) out += "...";
    return out + "\"";
}

// The types a member may hold inline. ReadPrimitive depends on this set: after Boolean, Int32 and
// Single it takes whatever is left for 64 bits wide, so a type added here needs a matching case
// there.
bool IsValuePrimitive(PrimitiveType type) {
    return type == PrimitiveType::Boolean || type == PrimitiveType::Int32 || type == PrimitiveType::Int64 ||
           type == PrimitiveType::Single || type == PrimitiveType::Double;
}

// Wider than IsValuePrimitive because it checks only the declared element type of an array member.
// The array itself is a separate record, and ScanPrimitiveArray accepts just Int32 there.
bool IsKnownPrimitive(uint8_t type) { return type >= 1 && type <= 18 && type != 4; }

// Used for the wording of a type mismatch, so it shows the same detail that Matches compares: the
// primitive type or the class name.
std::string DescribeMemberType(const MemberInfo& member) {
    switch (member.type) {
        case BinaryType::Primitive: return std::string(ToString(member.primitive));
        case BinaryType::PrimitiveArray: return "an array of " + std::string(ToString(member.primitive));
        case BinaryType::SystemClass:
        case BinaryType::Class: return Quote(member.className);
        default: return std::string(ToString(member.type));
    }
}

// What a schema member must look like in the class record.
MemberInfo ExpectedInfo(MemberType type) {
    switch (type) {
        case MemberType::Boolean: return {{}, BinaryType::Primitive, PrimitiveType::Boolean, {}};
        case MemberType::Int32: return {{}, BinaryType::Primitive, PrimitiveType::Int32, {}};
        case MemberType::Int64: return {{}, BinaryType::Primitive, PrimitiveType::Int64, {}};
        case MemberType::Single: return {{}, BinaryType::Primitive, PrimitiveType::Single, {}};
        case MemberType::Double: return {{}, BinaryType::Primitive, PrimitiveType::Double, {}};
        case MemberType::String: return {{}, BinaryType::String, PrimitiveType::Null, {}};
        case MemberType::StringList: return {{}, BinaryType::SystemClass, PrimitiveType::Null, kStringListClassName};
        case MemberType::Int32List: return {{}, BinaryType::SystemClass, PrimitiveType::Null, kInt32ListClassName};
    }
    // Reached only by a value outside the enumerators. The result, a Primitive of type Null,
    // matches no scanned member, because ScanClass lets just the value primitives through.
    return {};
}

// Compares types only; the name is left to FindMember, which is why ExpectedInfo can leave it
// empty. The extra detail is compared only for the kinds that carry it.
bool Matches(const MemberInfo& actual, const MemberInfo& expected) {
    if (actual.type != expected.type) return false;
    switch (actual.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray: return actual.primitive == expected.primitive;
        case BinaryType::SystemClass:
        case BinaryType::Class: return actual.className == expected.className;
        default: return true;
    }
}

// Meant for a single Run: the tables, the read position and the budget are filled or used up along
// the way and are not reset.
class Decoder {
public:
    Decoder(std::string_view bytes, const ClassSchema& schema)
        : in_(bytes), schema_(schema), budget_(kMaxRecordPayload) {}

    Result<Record> Run() {
        Scan();
        // Resolve must not start on half-filled tables: after a failed scan an object may have
        // fewer slots than its layout has members, and indexing them would go out of range.
        if (!in_.ok()) return Result<Record>::Fail(in_.error());
        Record record = Resolve();
        // Comes after Resolve so that a stream with the wrong root is reported as UnexpectedRoot,
        // and not as some dangling reference elsewhere in it. Once an error is set, this call adds
        // no other.
        CheckReferences();
        if (!in_.ok()) return Result<Record>::Fail(in_.error());
        return Result<Record>::Ok(std::move(record));
    }

private:
    // ---- Pass 1: scan and index every record ----

    void Scan() {
        const uint8_t type = in_.ReadByte("the stream header");
        if (!in_.ok()) return;
        if (type != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            in_.Fail(0, "expected the stream header, found " + RecordTypeName(type));
            return;
        }
        // Remembered because the root id can be looked up only after the scan, and an undefined
        // one is then reported at this place in the header.
        rootIdOffset_ = in_.offset();
        rootId_ = in_.ReadInt32("the root id");
        // Read only to move past it; the value plays no part in decoding.
        in_.ReadInt32("the header id");
        const size_t versionOffset = in_.offset();
        const int32_t major = in_.ReadInt32("the major version");
        const int32_t minor = in_.ReadInt32("the minor version");
        if (in_.ok() && (major != kMajorVersion || minor != kMinorVersion)) {
            in_.Fail(versionOffset, "format version " + std::to_string(major) + "." + std::to_string(minor) +
                                        ", expected 1.0");
        }

        // Each handler consumes exactly one top-level record, including the values that follow it,
        // so the next byte is again a record type. The loop succeeds only through MessageEnd with
        // nothing after it; running out of bytes first is an error, which catches a stream cut off
        // between records.
        while (in_.ok()) {
            if (in_.AtEnd()) {
                in_.Fail(in_.offset(), "the stream ends without a MessageEnd record");
                return;
            }
            const size_t at = in_.offset();
            const uint8_t record = in_.ReadByte("a record type");
            switch (static_cast<RecordType>(record)) {
                case RecordType::BinaryLibrary: ScanLibrary(at); break;
                case RecordType::ClassWithMembersAndTypes: ScanClass(at, false); break;
                case RecordType::SystemClassWithMembersAndTypes: ScanClass(at, true); break;
                case RecordType::ClassWithId: ScanClassWithId(at); break;
                case RecordType::BinaryObjectString: ScanString(at); break;
                case RecordType::ArraySingleString: ScanStringArray(at); break;
                case RecordType::ArraySinglePrimitive: ScanPrimitiveArray(at); break;
                case RecordType::MessageEnd:
                    if (!in_.AtEnd()) {
                        in_.Fail(in_.offset(), std::to_string(in_.remaining()) + " bytes follow the MessageEnd record");
                    }
                    return;
                default: in_.Fail(at, "unexpected " + RecordTypeName(record)); return;
            }
        }
    }

    // Reads an id that defines or refers to something. Only 0 is refused; negative ids pass and
    // work as ordinary keys. The id is returned even after a failure, so callers have to check
    // in_.ok() before relying on it.
    int32_t ReadId(std::string_view what) {
        const size_t at = in_.offset();
        const int32_t id = in_.ReadInt32(what);
        if (in_.ok() && id == 0) in_.Fail(at, std::string(what) + " is 0, which no object can have");
        return id;
    }

    // Registers an object under its id and refuses a second definition, keeping the first. Nothing
    // is stored once a read has failed, so fields from a broken record do not enter the table. The
    // returned pointer stays valid while more objects are added, because unordered_map does not
    // move its elements on rehash; ScanStringArray relies on that.
    Object* Define(int32_t id, Object object) {
        if (!in_.ok()) return nullptr;
        auto [it, added] = objects_.try_emplace(id, object);
        if (!added) {
            in_.Fail(object.offset, "object id " + std::to_string(id) + " is defined twice (first at offset " +
                                        std::to_string(it->second.offset) + ")");
            return nullptr;
        }
        return &it->second;
    }

    void ScanLibrary(size_t at) {
        const int32_t id = ReadId("the library id");
        const std::string_view name = in_.ReadString("the library name");
        if (!in_.ok()) return;
        if (!libraries_.try_emplace(id, name).second) {
            in_.Fail(at, "library id " + std::to_string(id) + " is defined twice");
        }
    }

    // Reads a class record in its written order: all names, then all type bytes, then the extra
    // type details of those members that have them, then the library id unless it is a system
    // class. The values of the first object of the class follow directly. The three loops can't be
    // merged, since the parts are not interleaved per member.
    void ScanClass(size_t at, bool system) {
        const int32_t id = ReadId("the object id");
        ClassLayout layout;
        layout.offset = at;
        layout.system = system;
        layout.name = in_.ReadString("the class name");
        const int32_t count = in_.ReadInt32("the member count");
        // Each member takes at least a one-byte name length and a type byte.
        if (!in_.CheckFits(count, 2, "the member count")) return;
        layout.members.resize(static_cast<size_t>(count));
        for (MemberInfo& member : layout.members) member.name = in_.ReadString("a member name");
        for (MemberInfo& member : layout.members) {
            const size_t typeAt = in_.offset();
            const uint8_t type = in_.ReadByte("a member type");
            if (!in_.ok()) return;
            if (type > static_cast<uint8_t>(BinaryType::PrimitiveArray)) {
                in_.Fail(typeAt, "member " + Quote(member.name) + " has unknown member type " + std::to_string(type));
                return;
            }
            member.type = static_cast<BinaryType>(type);
        }
        for (MemberInfo& member : layout.members) {
            if (!in_.ok()) return;
            const size_t infoAt = in_.offset();
            switch (member.type) {
                case BinaryType::Primitive:
                case BinaryType::PrimitiveArray: {
                    const uint8_t primitive = in_.ReadByte("a member's primitive type");
                    if (!in_.ok()) return;
                    member.primitive = static_cast<PrimitiveType>(primitive);
                    // An inline value must be of a type ReadPrimitive can measure, while an array
                    // member merely names its element type. Letting another type through as an
                    // inline value would make the reader consume the wrong number of bytes and
                    // misread all that follows.
                    const bool fine = member.type == BinaryType::Primitive ? IsValuePrimitive(member.primitive)
                                                                           : IsKnownPrimitive(primitive);
                    if (!fine) {
                        in_.Fail(infoAt, "member " + Quote(member.name) + " has primitive type " +
                                             std::to_string(primitive) + ", which these records never hold");
                        return;
                    }
                    break;
                }
                case BinaryType::SystemClass: member.className = in_.ReadString("a member's class name"); break;
                case BinaryType::Class:
                    member.className = in_.ReadString("a member's class name");
                    // Skipped without being kept, so a member's class is later compared by name
                    // alone.
                    in_.ReadInt32("a member's library id");
                    break;
                default: break;
            }
        }
        if (!system) layout.libraryId = in_.ReadInt32("the library id");
        if (!in_.ok()) return;

        // The index is taken before the push, so it is the position the new layout gets. If Define
        // then fails, the unused layout does no harm because the whole decode fails.
        const auto index = static_cast<uint32_t>(layouts_.size());
        layouts_.push_back(std::move(layout));
        // firstSlot is the current end of slots_, so the object has to be defined before its
        // values are appended. ScanMemberValues must come next, with no other slots pushed in
        // between.
        if (!Define(id, Object{Object::Kind::Instance, at, index, slots_.size()})) return;
        layoutById_.emplace(id, index);
        ScanMemberValues(index);
    }

    // Another object of a class already described: the record holds just an id, the id of the
    // object whose record carried the description, and the values. Only objects with a full class
    // record are in layoutById_. If object 5 has the full record and object 7 reuses it, a later
    // object must name 5 again; naming 7 fails.
    void ScanClassWithId(size_t at) {
        const int32_t id = ReadId("the object id");
        const size_t metadataAt = in_.offset();
        const int32_t metadataId = in_.ReadInt32("the metadata id");
        if (!in_.ok()) return;
        const auto it = layoutById_.find(metadataId);
        if (it == layoutById_.end()) {
            in_.Fail(metadataAt, "the object reuses the class metadata of object " + std::to_string(metadataId) +
                                     ", which no earlier record defines");
            return;
        }
        if (!Define(id, Object{Object::Kind::Instance, at, it->second, slots_.size()})) return;
        ScanMemberValues(it->second);
    }

    // Appends one slot per member in layout order, so member i of an object is at firstSlot + i,
    // the sum MatchMembers uses. Strings written inline add an object but no slot, which keeps the
    // stretch contiguous.
    void ScanMemberValues(uint32_t layoutIndex) {
        const size_t count = layouts_[layoutIndex].members.size();
        for (size_t i = 0; i < count && in_.ok(); ++i) {
            const MemberInfo& member = layouts_[layoutIndex].members[i];
            Slot slot;
            slot.offset = in_.offset();
            if (member.type == BinaryType::Primitive) {
                slot.kind = Slot::Kind::Primitive;
                slot.bits = ReadPrimitive(member);
            } else {
                slot = ScanValueRecord(member);
            }
            slots_.push_back(slot);
        }
    }

    uint64_t ReadPrimitive(const MemberInfo& member) {
        switch (member.primitive) {
            case PrimitiveType::Boolean: {
                const size_t at = in_.offset();
                const uint8_t value = in_.ReadByte("a Boolean value");
                // Limits the stored bits to 0 or 1, so Resolve's test against zero loses nothing.
                if (in_.ok() && value > 1) {
                    in_.Fail(at, "member " + Quote(member.name) + " holds " + std::to_string(value) +
                                     ", not a Boolean");
                }
                return value;
            }
            case PrimitiveType::Int32:
            // Both types share one read, since only the bits matter here. The Int32 value -1 is
            // stored as 0xFFFFFFFF, and narrowing it to int32_t in Resolve gives -1 again.
            case PrimitiveType::Single: return in_.ReadUInt32("a 32-bit value");
            default: return in_.ReadUInt64("a 64-bit value");
        }
    }

    // A member that is not a primitive is a record: an inline string, a
    // reference, or a null.
    Slot ScanValueRecord(const MemberInfo& member) {
        // Starts as a single null, so ObjectNull needs no further work. The kind of object
        // referred to is not checked here, as it may not have been scanned yet; the resolving
        // functions do that for what they reach.
        Slot slot;
        slot.offset = in_.offset();
        const uint8_t record = in_.ReadByte("a member value");
        if (!in_.ok()) return slot;
        switch (static_cast<RecordType>(record)) {
            case RecordType::BinaryObjectString:
                slot.kind = Slot::Kind::Reference;
                // The text becomes an object of its own and the slot keeps just the id. Other
                // members can then refer to the same string, and the second pass needs one path
                // for both forms.
                slot.id = ScanString(slot.offset);
                return slot;
            case RecordType::MemberReference:
                slot.kind = Slot::Kind::Reference;
                slot.id = ReadId("the referenced id");
                return slot;
            case RecordType::ObjectNull: return slot;
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple:
                // Runs belong in arrays; a member is one value.
                in_.Fail(slot.offset, "a run of nulls stands for member " + Quote(member.name));
                return slot;
            default:
                in_.Fail(slot.offset, "unexpected " + RecordTypeName(record) + " as the value of member " +
                                          Quote(member.name));
                return slot;
        }
    }

    // Shared by top-level strings, member values and array entries; the record type byte has
    // already been read. It returns the id even when reading failed, so the caller's loop has to
    // check in_.ok() before going on.
    int32_t ScanString(size_t at) {
        const int32_t id = ReadId("the string's object id");
        const std::string_view text = in_.ReadString("a string");
        Object object{Object::Kind::String, at};
        object.text = text;
        Define(id, object);
        return id;
    }

    void ScanStringArray(size_t at) {
        const int32_t id = ReadId("the array's object id");
        const size_t lengthAt = in_.offset();
        const int32_t length = in_.ReadInt32("the array length");
        if (!in_.ok()) return;
        if (length < 0) {
            in_.Fail(lengthAt, "the array length is negative (" + std::to_string(length) + ")");
            return;
        }
        // Records the array before its entries, while slots_.size() is still the index of its
        // first slot. The pointer is null if the id was already taken; the loop below then does
        // not run, because the reader has failed.
        Object* array = Define(id, Object{Object::Kind::StringArray, at, 0, slots_.size(), 0, length});
        // Entries are kept as they were written, one slot per record; a null
        // run stays one slot however many entries it covers.
        int32_t filled = 0;
        // The length decides only when to stop and reserves no memory. For length 4, written as
        // one string and a run of three nulls, filled goes 1, then 4, and two slots are stored.
        while (in_.ok() && filled < length) {
            Slot slot;
            slot.offset = in_.offset();
            const uint8_t record = in_.ReadByte("an array entry");
            if (!in_.ok()) return;
            switch (static_cast<RecordType>(record)) {
                case RecordType::BinaryObjectString:
                    slot.kind = Slot::Kind::Reference;
                    slot.id = ScanString(slot.offset);
                    break;
                case RecordType::MemberReference:
                    slot.kind = Slot::Kind::Reference;
                    slot.id = ReadId("the referenced id");
                    break;
                case RecordType::ObjectNull: break;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    slot.nullCount = static_cast<RecordType>(record) == RecordType::ObjectNullMultiple256
                                         ? in_.ReadByte("a null count")
                                         : in_.ReadInt32("a null count");
                    if (!in_.ok()) return;
                    // Keeps filled from passing length, so length - filled stays at 0 or above and
                    // the sum can't overflow. An empty run is refused too, which means each stored
                    // slot covers at least one entry.
                    if (slot.nullCount < 1 || slot.nullCount > length - filled) {
                        in_.Fail(slot.offset, "a run of " + std::to_string(slot.nullCount) +
                                                  " nulls where the array has " + std::to_string(length - filled) +
                                                  " entries left");
                        return;
                    }
                    break;
                }
                default:
                    in_.Fail(slot.offset, "unexpected " + RecordTypeName(record) + " as an array entry");
                    return;
            }
            filled += slot.kind == Slot::Kind::Null ? slot.nullCount : 1;
            slots_.push_back(slot);
        }
        // Known only now, because it counts records and not entries. ResolveStringList uses it as
        // its loop bound.
        if (array) array->slotCount = slots_.size() - array->firstSlot;
    }

    void ScanPrimitiveArray(size_t at) {
        const int32_t id = ReadId("the array's object id");
        const int32_t length = in_.ReadInt32("the array length");
        const size_t typeAt = in_.offset();
        const uint8_t type = in_.ReadByte("the array's element type");
        if (!in_.ok()) return;
        if (type != static_cast<uint8_t>(PrimitiveType::Int32)) {
            in_.Fail(typeAt, "an array of primitive type " + std::to_string(type) + ", which these records never hold");
            return;
        }
        // The cast and the multiplication below depend on this check, and so does
        // ResolveInt32List, which later reads the values without testing for errors.
        if (!in_.CheckFits(length, 4, "the array length")) return;
        Object object{Object::Kind::Int32Array, at, 0, 0, 0, length};
        // Only the raw bytes are noted, four per value, so a length of 3 takes 12. They are turned
        // into numbers only if a list of the record uses this array.
        object.text = in_.ReadBytes(static_cast<size_t>(length) * 4, "the array's values");
        Define(id, object);
    }

    // Every reference and library id must name something, also in records
    // nothing points to.
    void CheckReferences() {
        for (const Slot& slot : slots_) {
            if (!in_.ok()) return;
            // Find is called for its side effect of reporting a missing id; the object it returns
            // is not needed.
            if (slot.kind == Slot::Kind::Reference) Find(slot.id, slot.offset);
        }
        for (const ClassLayout& layout : layouts_) {
            // Can be done only after the scan, because a library may be defined later in the
            // stream than a class that names it. System classes carry no library id.
            if (!in_.ok() || layout.system || libraries_.count(layout.libraryId)) continue;
            in_.Fail(layout.offset, "class " + Quote(layout.name) + " names library " + std::to_string(layout.libraryId) +
                                        ", which the stream does not define");
        }
    }

    // ---- Pass 2: resolve from the root along the schema ----

    void Spend(size_t bytes, size_t at) {
        if (bytes <= budget_) {
            budget_ -= bytes;
            return;
        }
        budget_ = 0;
        in_.Fail(at, "the record would decode to more than a record may hold (" + std::to_string(kMaxRecordPayload) +
                         " bytes of strings and numbers as written)");
    }

    std::string Describe(const Object& object) const {
        switch (object.kind) {
            case Object::Kind::Instance: return "an object of class " + Quote(layouts_[object.layout].name);
            case Object::Kind::String: return "a string";
            case Object::Kind::StringArray: return "an array of strings";
            case Object::Kind::Int32Array: return "an array of Int32";
        }
        return "an object";
    }

    // Looks up an id and reports a missing one at the offset of the reference, not of any object.
    // A null result therefore means that an error has been recorded, and callers can simply stop.
    const Object* Find(int32_t id, size_t at) {
        const auto it = objects_.find(id);
        if (it != objects_.end()) return &it->second;
        in_.Fail(at, "reference to object " + std::to_string(id) + ", which the stream does not define");
        return nullptr;
    }

    struct Expected {
        std::string_view name;
        MemberInfo info;
    };

    // Returns the first match, or the member count when there is none. A repeated name is not
    // noticed here; MatchMembers finds it by comparing the counts.
    static size_t FindMember(const ClassLayout& layout, std::string_view name) {
        for (size_t m = 0; m < layout.members.size(); ++m) {
            if (layout.members[m].name == name) return m;
        }
        return layout.members.size();
    }

    // Maps each expected member to its slot in the object's record; fails
    // when one is missing, unexpected, repeated or of another type. Members
    // are matched by name, so their order in the file does not matter.
    bool MatchMembers(const Object& object, std::span<const Expected> expected, std::vector<size_t>& slotOf) {
        // The object must be an Instance, since layout means nothing for the other kinds; callers
        // check that first.
        const ClassLayout& layout = layouts_[object.layout];
        slotOf.assign(expected.size(), 0);
        for (size_t e = 0; e < expected.size(); ++e) {
            const size_t found = FindMember(layout, expected[e].name);
            if (found == layout.members.size()) {
                in_.Fail(layout.offset, "class " + Quote(layout.name) + " has no member " + Quote(expected[e].name));
                return false;
            }
            if (!Matches(layout.members[found], expected[e].info)) {
                in_.Fail(layout.offset, "member " + Quote(expected[e].name) + " of " + Quote(layout.name) + " is " +
                                            DescribeMemberType(layout.members[found]) + ", expected " +
                                            DescribeMemberType(expected[e].info));
                return false;
            }
            // Results follow the order of expected, whatever the file's order. If A and B are
            // expected, the class lists B then A, and firstSlot is 10, slotOf becomes 11, 10.
            slotOf[e] = object.firstSlot + found;
        }
        // With distinct expected names, each one matched a different member, so equal counts leave
        // nothing over. Otherwise the loop below looks for a name nobody expects; if it finds
        // none, the surplus can only be a repeated name.
        if (layout.members.size() == expected.size()) return true;  // every name found, none left over
        for (const MemberInfo& member : layout.members) {
            bool known = false;
            for (const Expected& e : expected) known = known || e.name == member.name;
            if (!known) {
                in_.Fail(layout.offset, "class " + Quote(layout.name) + " has an unexpected member " +
                                            Quote(member.name));
                return false;
            }
        }
        in_.Fail(layout.offset, "class " + Quote(layout.name) + " names a member twice");
        return false;
    }

    // Checks the root's kind, class and library before touching its members, then fills the record
    // in schema order. A root of the wrong kind, class or library gets the error kind
    // UnexpectedRoot, which lets a caller tell a different sort of object from a damaged stream.
    // After a failure the partly filled record is returned, but Run discards it.
    Record Resolve() {
        Record record;
        const Object* root = Find(rootId_, rootIdOffset_);
        if (!root) return record;
        if (root->kind != Object::Kind::Instance) {
            in_.Fail(root->offset, "the root is " + Describe(*root) + ", expected an object of class " +
                                       Quote(schema_.className),
                     Error::Kind::UnexpectedRoot);
            return record;
        }
        const ClassLayout& layout = layouts_[root->layout];
        if (layout.system || layout.name != schema_.className) {
            in_.Fail(root->offset, "the root is " + Describe(*root) + ", expected " + Quote(schema_.className),
                     Error::Kind::UnexpectedRoot);
            return record;
        }
        const auto library = libraries_.find(layout.libraryId);
        // Tested here although CheckReferences looks at libraries too, because that runs later and
        // the name is needed for the next comparison.
        if (library == libraries_.end()) {
            in_.Fail(layout.offset, "class " + Quote(layout.name) + " names library " +
                                        std::to_string(layout.libraryId) + ", which the stream does not define");
            return record;
        }
        if (library->second != schema_.libraryName) {
            in_.Fail(layout.offset, "class " + Quote(layout.name) + " comes from library " + Quote(library->second) +
                                        ", expected " + Quote(schema_.libraryName),
                     Error::Kind::UnexpectedRoot);
            return record;
        }

        std::vector<Expected> expected;
        expected.reserve(schema_.members.size());
        for (const Member& member : schema_.members) expected.push_back({member.name, ExpectedInfo(member.type)});
        std::vector<size_t> slotOf;
        // After this succeeds, each slot has the type the schema asks for. The switch below can
        // therefore read bits directly for primitives and expect a null or a reference for the
        // rest.
        if (!MatchMembers(*root, expected, slotOf)) return record;
        record.members.reserve(schema_.members.size());
        for (size_t i = 0; i < schema_.members.size() && in_.ok(); ++i) {
            const Member& member = schema_.members[i];
            const Slot& slot = slots_[slotOf[i]];
            switch (member.type) {
                case MemberType::Boolean: record.members.emplace_back(slot.bits != 0); break;
                case MemberType::Int32: record.members.emplace_back(static_cast<int32_t>(slot.bits)); break;
                case MemberType::Int64: record.members.emplace_back(static_cast<int64_t>(slot.bits)); break;
                case MemberType::Single:
                    record.members.emplace_back(std::bit_cast<float>(static_cast<uint32_t>(slot.bits)));
                    break;
                case MemberType::Double: record.members.emplace_back(std::bit_cast<double>(slot.bits)); break;
                case MemberType::String: record.members.emplace_back(ResolveString(slot, member.name)); break;
                case MemberType::StringList: record.members.emplace_back(ResolveStringList(slot, member.name)); break;
                case MemberType::Int32List: record.members.emplace_back(ResolveInt32List(slot, member.name)); break;
            }
        }
        return record;
    }

    // A null string and a failed lookup both return nullopt; only in_.ok() tells them apart. The
    // member's declared type does not guarantee what the reference leads to, so the target's kind
    // is checked here.
    String ResolveString(const Slot& slot, std::string_view memberName) {
        if (slot.kind == Slot::Kind::Null) return std::nullopt;
        const Object* object = Find(slot.id, slot.offset);
        if (!object) return std::nullopt;
        if (object->kind != Object::Kind::String) {
            in_.Fail(slot.offset, "member " + Quote(memberName) + " refers to object " + std::to_string(slot.id) +
                                      ", which is " + Describe(*object) + ", not a string");
            return std::nullopt;
        }
        Spend(StringRecordBytes(object->text.size()), slot.offset);
        if (!in_.ok()) return std::nullopt;
        return std::string(object->text);
    }

    // The list object a member refers to, checked, with its size and its
    // `_items` slot; nullptr for a null list or on failure.
    const Object* ResolveList(const Slot& slot, std::string_view memberName, bool strings, int32_t& size,
                              const Object*& items) {
        size = 0;
        items = nullptr;
        // Gives three outcomes that callers treat alike as an empty list: no list object, a list
        // without an array, and a failure. Null and empty lists are thus not told apart in the
        // record, while a failure shows in in_.
        if (slot.kind == Slot::Kind::Null) return nullptr;
        const Object* list = Find(slot.id, slot.offset);
        if (!list) return nullptr;
        const std::string_view className = strings ? kStringListClassName : kInt32ListClassName;
        if (list->kind != Object::Kind::Instance || !layouts_[list->layout].system ||
            layouts_[list->layout].name != className) {
            in_.Fail(slot.offset, "member " + Quote(memberName) + " refers to object " + std::to_string(slot.id) +
                                      ", which is " + Describe(*list) + ", not a " +
                                      (strings ? "List<String>" : "List<Int32>"));
            return nullptr;
        }
        const MemberInfo int32Info{{}, BinaryType::Primitive, PrimitiveType::Int32, {}};
        // The order fixes the indexes used below: slotOf[0] is the array and slotOf[1] the size.
        // The version member has to be present with the right type, but its value is not read.
        const Expected expected[3] = {
            {kListItemsMember, strings ? MemberInfo{{}, BinaryType::StringArray, PrimitiveType::Null, {}}
                                       : MemberInfo{{}, BinaryType::PrimitiveArray, PrimitiveType::Int32, {}}},
            {kListSizeMember, int32Info},
            {kListVersionMember, int32Info},
        };
        std::vector<size_t> slotOf;
        if (!MatchMembers(*list, expected, slotOf)) return nullptr;

        const Slot& sizeSlot = slots_[slotOf[1]];
        size = static_cast<int32_t>(sizeSlot.bits);
        if (size < 0) {
            in_.Fail(sizeSlot.offset, "the list in member " + Quote(memberName) + " has a negative size (" +
                                          std::to_string(size) + ")");
            return nullptr;
        }
        // This limit also bounds null entries, which cost nothing from the budget: a single run in
        // the stream can stand for a great many of them.
        if (size > kMaxListEntries) {
            in_.Fail(sizeSlot.offset, "the list in member " + Quote(memberName) + " has " + std::to_string(size) +
                                          " entries, more than a list of a record may (" +
                                          std::to_string(kMaxListEntries) + ")");
            return nullptr;
        }
        const Slot& itemsSlot = slots_[slotOf[0]];
        // A list without an array is accepted only when its size is 0. It is returned with items
        // left null, so callers must test both.
        if (itemsSlot.kind == Slot::Kind::Null) {
            if (size != 0) {
                in_.Fail(itemsSlot.offset, "the list in member " + Quote(memberName) + " has " + std::to_string(size) +
                                               " entries but no array");
                return nullptr;
            }
            return list;
        }
        items = Find(itemsSlot.id, itemsSlot.offset);
        if (!items) return nullptr;
        const Object::Kind want = strings ? Object::Kind::StringArray : Object::Kind::Int32Array;
        if (items->kind != want) {
            in_.Fail(itemsSlot.offset, "the list in member " + Quote(memberName) + " keeps its entries in " +
                                           Describe(*items) + ", not " + (strings ? "an array of strings" : "an array of Int32"));
            items = nullptr;
            return nullptr;
        }
        // The array may be longer than the list, because its length is the capacity: size 3 in an
        // array of 4 is normal. The reverse would leave entries with no value.
        if (size > items->length) {
            in_.Fail(sizeSlot.offset, "the list in member " + Quote(memberName) + " has size " + std::to_string(size) +
                                          " but its array holds only " + std::to_string(items->length));
            items = nullptr;
            return nullptr;
        }
        return list;
    }

    StringList ResolveStringList(const Slot& slot, std::string_view memberName) {
        StringList entries;
        int32_t size = 0;
        const Object* items = nullptr;
        // With both pointers set, size lies between 0 and the array length, so the slots cover at
        // least size entries and a successful loop ends with exactly that many.
        if (!ResolveList(slot, memberName, true, size, items) || !items) return entries;
        entries.reserve(static_cast<size_t>(size));
        for (size_t i = 0; i < items->slotCount && in_.ok(); ++i) {
            const Slot& entry = slots_[items->firstSlot + i];
            if (entry.kind == Slot::Kind::Null) {
                // Expands a run of nulls, but only up to the list's size. With size 3 and an array
                // of one string and a run of three nulls, wanted is 2 and the resize stops at 3;
                // the last null is spare capacity. Entries never outnumber size, so the
                // subtraction can't wrap.
                const size_t wanted = static_cast<size_t>(size) - entries.size();
                entries.resize(entries.size() + std::min(wanted, static_cast<size_t>(entry.nullCount)));
                continue;
            }
            // A list clears the slots it no longer uses.
            if (entries.size() == static_cast<size_t>(size)) {
                in_.Fail(entry.offset, "the list in member " + Quote(memberName) + " has size " + std::to_string(size) +
                                           " but its array holds an entry past it");
                break;
            }
            const Object* text = Find(entry.id, entry.offset);
            if (!text) break;
            if (text->kind != Object::Kind::String) {
                in_.Fail(entry.offset, "an entry of the list in member " + Quote(memberName) + " refers to object " +
                                           std::to_string(entry.id) + ", which is " + Describe(*text) +
                                           ", not a string");
                break;
            }
            // The charge comes before the copy, and when it fails the entry is not added and the
            // loop condition ends the walk.
            Spend(StringRecordBytes(text->text.size()), entry.offset);
            if (in_.ok()) entries.emplace_back(std::string(text->text));
        }
        return entries;
    }

    Int32List ResolveInt32List(const Slot& slot, std::string_view memberName) {
        Int32List numbers;
        int32_t size = 0;
        const Object* items = nullptr;
        if (!ResolveList(slot, memberName, false, size, items) || !items) return numbers;
        // Charges for the entries in use, not for the array's full capacity, and does so before
        // the resize allocates them.
        Spend(Int32ArrayBytes(size), slot.offset);
        if (!in_.ok()) return numbers;
        numbers.resize(static_cast<size_t>(size));
        // A separate reader over the stored bytes leaves the position of in_ alone. Its errors
        // need no check: the array holds length * 4 bytes and ResolveList has made sure that size
        // is at most length. Values past size are left unread.
        ByteReader values(items->text);
        for (int32_t& number : numbers) number = values.ReadInt32("an Int32 entry");
        return numbers;
    }

    // Holds the read position and the error state shared by both passes. The second pass no longer
    // reads from it, but still reports failures through it.
    ByteReader in_;
    // Held by reference, so the schema must outlive the decoder.
    const ClassSchema& schema_;
    size_t budget_;
    int32_t rootId_ = 0;
    size_t rootIdOffset_ = 0;
    std::vector<ClassLayout> layouts_;
    // From the id of an object with a full class record to its index in layouts_.
    std::unordered_map<int32_t, uint32_t> layoutById_;
    std::unordered_map<int32_t, std::string_view> libraries_;
    std::unordered_map<int32_t, Object> objects_;
    // The values of all instances and string arrays in one vector, each object owning a contiguous
    // stretch from its firstSlot. Objects refer to it by index because it grows throughout the
    // scan.
    std::vector<Slot> slots_;
};

}  // namespace

// The decoder lives just for this call, so bytes and schema need to stay valid only until it
// returns; strings are copied as they are resolved.
Result<Record> Decode(std::string_view bytes, const ClassSchema& schema) { return Decoder(bytes, schema).Run(); }

}  // namespace engine::nrbf
