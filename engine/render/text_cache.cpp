/*
 * Turns a label's text into textured quads and keeps them between frames, so an unchanged label
 * costs one hash lookup. Get finds or makes the label's entry and calls Layout when anything its
 * last layout depended on differs. Layout places the glyphs with the font face, looks them up in
 * the atlas and writes quads into the entry's stretch of a shared pool. A later Get can compact or
 * reallocate that pool, so entries hold offsets, and a LabelMesh's quads pointer is good only
 * until then. EndFrame counts frames and sweeps out stale entries.
 */
#include "engine/render/text_cache.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/ui/text.h"

namespace engine {

namespace {
constexpr const char* kDefaultFont = "DejaVuSans";
constexpr size_t kFirstSlots = 512;  // a power of two
constexpr size_t kFirstPoolQuads = 8192;
constexpr size_t kLeastRoom = 16;  // quads a label gets at least, so a counter keeps its room
constexpr std::string_view kNumberGlyphs = "0123456789+-.,:/%x";

// The generation is part of the key, so a label that has the same index but another generation
// gets its own entry.
uint64_t KeyOf(const Text& label) {
    const ObjectId id = label.id();
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;  // never 0: index 0 is unused
}

// The table masks off the low bits, and the low half of the product depends only on the
// generation; the shift brings down the half that the index reaches as well.
size_t HashOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32); }

// With no dot or slash let through, the path FontIndex builds from the name stays inside
// FontFolder().
bool IsPlainFontName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool HasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

const char* TextCache::FontFolder() {
#ifdef __EMSCRIPTEN__
    return "/fonts/";  // packed with the assets
#else
    return "/usr/share/fonts/truetype/dejavu/";
#endif
}

TextCache::TextCache(int atlasSide) : atlas_(atlasSide) {
    // slots_ and spare_ get swapped, and so do pool_ and sparePool_, so each pair must keep equal
    // sizes.
    slots_.resize(kFirstSlots);
    spare_.resize(kFirstSlots);
    pool_.resize(kFirstPoolQuads);
    sparePool_.resize(kFirstPoolQuads);
    layout_.glyphs.reserve(1024);
    fonts_.reserve(8);
}

TextCache::~TextCache() = default;

// Indices stay valid because fonts_ only grows. A name that fails is added as well, with a null
// face, so its file is tried and its warning logged once.
int TextCache::FontIndex(std::string_view name) {
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].name == name) return static_cast<int>(i);
    const bool plain = IsPlainFontName(name);
    std::string error = "is not a font name";
    std::unique_ptr<FontFace> face =
        plain ? FontFace::Load(std::string(FontFolder()) + std::string(name) + ".ttf", &error) : nullptr;
    const bool loaded = face != nullptr;
    NamedFont font{std::string(name), std::move(face), {}};
    font.digitSizes.reserve(32);
    fonts_.push_back(std::move(font));
    const int index = static_cast<int>(fonts_.size() - 1);
    if (!loaded) {
        if (name != kDefaultFont)
            Log::Warning("Font \"" + std::string(name) + "\" " + (plain ? "is not installed" : "is not a font name") +
                         "; labels use " + kDefaultFont);
        else
            Log::Error("Labels cannot be drawn: " + error);
    }
    return index;
}

FontFace* TextCache::Face(int font) {
    if (font < 0 || static_cast<size_t>(font) >= fonts_.size()) return nullptr;
    if (fonts_[static_cast<size_t>(font)].face) return fonts_[static_cast<size_t>(font)].face.get();
    // The default font itself failed to load, so there is nothing to fall back to.
    if (fonts_[static_cast<size_t>(font)].name == kDefaultFont) return nullptr;
    const int fallback = FontIndex(kDefaultFont);
    return fonts_[static_cast<size_t>(fallback)].face.get();
}

// Linear probing: a key sits at its hash or in the run of used slots after it. The returned
// reference holds until the table next grows or is swept.
TextCache::Entry& TextCache::Slot(uint64_t key) {
    size_t mask = slots_.size() - 1;
    size_t at = HashOf(key) & mask;
    for (; slots_[at].key != 0; at = (at + 1) & mask)
        if (slots_[at].key == key) return slots_[at];
    // At most three quarters full, so every probe meets a free slot and ends. With 512 slots the
    // 385th label (385 * 4 = 1540 > 1536) doubles the table.
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        // More labels at once than ever: a larger table, once.
        std::vector<Entry> larger(slots_.size() * 2);
        mask = larger.size() - 1;
        for (const Entry& e : slots_) {
            if (!e.key) continue;
            size_t to = HashOf(e.key) & mask;
            while (larger[to].key) to = (to + 1) & mask;
            larger[to] = e;
        }
        slots_.swap(larger);
        spare_.assign(slots_.size(), Entry{});
        at = HashOf(key) & mask;
        while (slots_[at].key) at = (at + 1) & mask;
    }
    slots_[at] = Entry{};
    slots_[at].key = key;
    ++count_;
    return slots_[at];
}

LabelMesh TextCache::Get(const Text& label, int pixelSize, int wrapWidth) {
    pixelSize = std::clamp(pixelSize, 1, FontFace::kMaxPixelSize);
    wrapWidth = std::max(wrapWidth, 0);
    Entry& entry = Slot(KeyOf(label));
    entry.lastUsed = frame_;
    const int alignment = static_cast<int>(label.alignment());
    const bool sameFont = entry.font >= 0 && fonts_[static_cast<size_t>(entry.font)].name == label.font();
    // An incomplete entry fails this on each Get, so it is retried until all its glyphs are found.
    if (!(entry.complete && entry.generation == atlas_.generation() && entry.version == label.textVersion() &&
          entry.pixelSize == pixelSize && entry.wrapWidth == wrapWidth && entry.alignment == alignment && sameFont)) {
        entry.version = label.textVersion();
        entry.pixelSize = pixelSize;
        entry.wrapWidth = wrapWidth;
        entry.alignment = alignment;
        if (!sameFont) entry.font = FontIndex(label.font());
        Layout(label, entry);
    }
    LabelMesh mesh;
    if (entry.count == 0) return mesh;
    mesh.texture = atlas_.texture();
    mesh.width = entry.width;
    mesh.height = entry.height;
    mesh.quads = pool_.data() + entry.first;
    mesh.count = entry.count;
    return mesh;
}

void TextCache::RasteriseDigits(int font, FontFace& face, int pixelSize) {
    std::vector<uint64_t>& sizes = fonts_[static_cast<size_t>(font)].digitSizes;
    const uint64_t key = (static_cast<uint64_t>(atlas_.generation()) << 32) | static_cast<uint32_t>(pixelSize);
    if (std::find(sizes.begin(), sizes.end(), key) != sizes.end()) return;
    // Clearing at capacity avoids growth; a forgotten size merely has its glyphs looked up again.
    if (sizes.size() == sizes.capacity()) sizes.clear();  // sizes of earlier atlases, mostly
    sizes.push_back(key);
    for (char c : kNumberGlyphs) atlas_.Find(face, font, face.GlyphFor(static_cast<unsigned char>(c)), pixelSize);
}

void TextCache::Layout(const Text& label, Entry& entry) {
    ++layouts_;
    entry.generation = atlas_.generation();
    entry.complete = true;
    entry.count = 0;
    entry.width = entry.height = 0;
    if (label.text().empty()) return;
    FontFace* face = Face(entry.font);
    if (!face) return;
    // Glyphs of a fallen-back font are shared with the default's.
    const int atlasFont = fonts_[static_cast<size_t>(entry.font)].face ? entry.font : FontIndex(kDefaultFont);
    face->Layout(label.text(), entry.pixelSize, entry.wrapWidth, static_cast<TextColumn>(entry.alignment % 3), layout_);
    if (layout_.width == 0) return;
    if (HasDigit(label.text())) RasteriseDigits(atlasFont, *face, entry.pixelSize);
    MakeRoom(entry, layout_.glyphs.size());
    entry.width = layout_.width;
    entry.height = layout_.height;
    // Taken after MakeRoom, which may move the pool.
    LabelQuad* out = pool_.data() + entry.first;
    for (const PlacedGlyph& g : layout_.glyphs) {
        const GlyphAtlas::Place* place = atlas_.Find(*face, atlasFont, g.glyph, entry.pixelSize);
        if (!place) {
            entry.complete = false;  // laid out again once the atlas has room
            continue;
        }
        // Glyphs without ink, such as a space, take no quad.
        if (place->width <= 0 || place->height <= 0) continue;
        LabelQuad& q = out[entry.count++];
        q.x0 = static_cast<float>(g.penX + place->x0);
        q.y0 = static_cast<float>(g.baseline + place->y0);
        q.x1 = q.x0 + static_cast<float>(place->width);
        q.y1 = q.y0 + static_cast<float>(place->height);
        q.u0 = place->u0;
        q.v0 = place->v0;
        q.u1 = place->u1;
        q.v1 = place->v1;
    }
}

void TextCache::MakeRoom(Entry& entry, size_t count) {
    if (count <= entry.room) return;
    // A label growing from 16 quads to 20 gets max(30, 16, 32) = 32. Old quads are not carried
    // over, since Layout writes them all anew.
    const size_t room = std::max({count + count / 2, kLeastRoom, entry.room * 2});
    if (poolEnd_ + room > pool_.size()) {
        entry.room = 0;  // its old room is given up
        CompactPool();
    }
    if (poolEnd_ + room > pool_.size()) {
        // More text at once than ever: a larger pool, once.
        const size_t larger = std::max(pool_.size() * 2, poolEnd_ + room);
        pool_.resize(larger);
        sparePool_.resize(larger);
    }
    entry.first = poolEnd_;
    entry.room = room;
    poolEnd_ += room;
}

// Copies in table order, not pool order, hence the second buffer. Each entry moves its count quads
// but keeps its whole room; stretches no entry owns disappear.
void TextCache::CompactPool() {
    size_t end = 0;
    for (Entry& e : slots_) {
        if (!e.key || e.room == 0) continue;
        std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(e.first), e.count,
                    sparePool_.begin() + static_cast<std::ptrdiff_t>(end));
        e.first = end;
        end += e.room;
    }
    pool_.swap(sparePool_);
    poolEnd_ = end;
}

void TextCache::EndFrame(int frames) {
    ++frame_;
    atlas_.EndFrame();
    // Sweep rarely: the walk is cheap but needless every frame.
    if (frame_ % 60 != 0) return;
    const size_t mask = spare_.size() - 1;
    std::fill(spare_.begin(), spare_.end(), Entry{});
    count_ = 0;
    for (const Entry& e : slots_) {
        // With frames = 100 at frame 120, a label last used at 20 stays and one at 19 goes.
        // Reinserting the kept ones, rather than emptying slots, leaves no gaps in probe runs.
        if (!e.key || frame_ - e.lastUsed > frames) continue;
        size_t to = HashOf(e.key) & mask;
        while (spare_[to].key) to = (to + 1) & mask;
        spare_[to] = e;
        ++count_;
    }
    slots_.swap(spare_);
}

}  // namespace engine
