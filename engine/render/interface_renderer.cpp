/*
 * Turns the active canvases into textured triangles and draws them in as few calls as their
 * overlaps allow. Prepare sorts the canvases, then Walk goes down each one's tree carrying the
 * group alpha and the clip, and the Add methods stage a graphic's vertices as one piece. BatchFor
 * gives that piece a batch at once, but the vertices reach their drawing order only in
 * GatherBatches, after the last canvas, because a late piece may still join an early batch. Submit
 * reads only what Prepare left behind, so it can run again for another target. Init must have
 * succeeded before either of them.
 */
#include "engine/render/interface_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/gl.h"
#include "engine/render/radial_fill.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
// Positions arrive in pixels with y upward from the bottom left. On a target 800 wide, x = 400
// becomes 400 / 800 * 2 - 1 = 0, the middle of clip space.
const char* kVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Tint and fade travel in the vertex colour, not in a uniform, so graphics of different colours
// can share one draw call.
const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * vColor; }
)";
// Plain panels, bars and fills (no sprite): the colour alone. A software
// driver pays for a texture tap on every pixel, and a flat blend is its
// cheapest; full-screen backdrops are common.
const char* kFlatFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// When both clips are off their rectangles are not compared, since an unused rectangle must not
// split a batch.
bool SameClip(const auto& a, const auto& b) { return a.on == b.on && (!a.on || a.rect == b.rect); }

// Nine quads: corners keep the sprite's border size (shrunk evenly when
// the rectangle is smaller than both borders), edges stretch one way, the
// middle both.
void BuildSliced(Rect r, const SpriteBorder& b, Color color, VertexHelper& out) {
    out.Clear();
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    float left = b.left, right = b.right, bottom = b.bottom, top = b.top;
    // Borders of 30 and 10 in a width of 20 give k = 0.5, so they become 15 and 5 and the middle
    // column has no width left.
    if (left + right > r.width) {
        const float k = r.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > r.height) {
        const float k = r.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    const float xs[4] = {r.xMin(), r.xMin() + left, r.xMax() - right, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bottom, r.yMax() - top, r.yMax()};
    // The texture cuts use the unshrunk borders: a squeezed corner still shows its whole part of
    // the sprite, only smaller. A left border of 16 in a sprite 64 wide cuts at 0.25.
    const float us[4] = {0.0f, b.left / b.width, 1.0f - b.right / b.width, 1.0f};
    const float vs[4] = {0.0f, b.bottom / b.height, 1.0f - b.top / b.height, 1.0f};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Columns and rows without extent, from a zero border or from the shrinking above, add
            // no quads.
            if (xs[x + 1] - xs[x] <= 0.0f || ys[y + 1] - ys[y] <= 0.0f) continue;
            const UIVertex quad[4] = {{{xs[x], ys[y], 0}, color, {us[x], vs[y]}},
                                      {{xs[x], ys[y + 1], 0}, color, {us[x], vs[y + 1]}},
                                      {{xs[x + 1], ys[y + 1], 0}, color, {us[x + 1], vs[y + 1]}},
                                      {{xs[x + 1], ys[y], 0}, color, {us[x + 1], vs[y]}}};
            out.AddQuad(quad);
        }
    }
}

// Rectangles that do not meet give a size of zero, never a negative one: spans 0 to 10 and 20 to
// 30 give a start of 20 and a width of 0. Cutting that result again keeps it empty.
Rect Intersect(Rect a, Rect b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

// The GL context must still be current here. The names stay 0 until Init creates them, so an
// instance whose Init never ran or failed deletes nothing.
InterfaceRenderer::~InterfaceRenderer() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Keeps a pointer to `textures`, which must therefore outlive the drawing. Both programs are built
// before any buffer is created, so a failure returns with no vertex array or buffer made.
bool InterfaceRenderer::Init(TextureCache& textures, std::string* error) {
    textures_ = &textures;
    if (!program_.Build("interface", kVertex, kFragment, error)) return false;
    if (!flat_.Build("interface flat", kVertex, kFlatFragment, error)) return false;
    uScreen_ = program_.Uniform("uScreen");
    flatScreen_ = flat_.Uniform("uScreen");
    // glUniform1i writes to the program in use, hence Use first. The program remembers the value,
    // so Submit need not set the sampler again.
    program_.Use();
    glUniform1i(program_.Uniform("uTexture"), 0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // The attribute pointers below record the buffer bound at that moment, so this bind must
    // precede them. Prepare later resizes the storage under the same buffer name, which keeps the
    // recorded pointers valid.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
    canvases_.reserve(16);
    staged_.reserve(16384);  // labels are a quad per glyph
    vertices_.reserve(16384);
    pieces_.reserve(256);
    batches_.reserve(64);
    cut_.reserve(16);
    scratch_.Reserve(2048, 3072);  // a label of 512 glyphs
    return true;
}

void InterfaceRenderer::CollectCanvases() {
    canvases_.clear();
    // Without a UI system the list stays empty, and Prepare ends up with no batches.
    UISystem* ui = UISystem::Find();
    if (!ui) return;
    ui->UpdateLayout();
    for (const Canvas* c : ui->canvases())
        if (c->isActiveAndEnabled() && c->sortingCanvas() == c) canvases_.push_back(c);
    // Insertion sort: stable (equal orders keep enable order) and it needs
    // no buffer, unlike std::stable_sort.
    for (size_t i = 1; i < canvases_.size(); ++i) {
        const Canvas* c = canvases_[i];
        size_t j = i;
        // Only a strictly greater order is moved up, which is what keeps equals in place: orders
        // 2, 0, 2, 1 become 0, 1, 2, 2 with the two 2s as they were.
        for (; j > 0 && canvases_[j - 1]->sortingOrder() > c->sortingOrder(); --j) canvases_[j] = canvases_[j - 1];
        canvases_[j] = c;
    }
}

// Rebuilds all per-frame lists from nothing; the vectors keep their capacity between frames.
void InterfaceRenderer::Prepare() {
    staged_.clear();
    pieces_.clear();
    vertices_.clear();
    batches_.clear();
    CollectCanvases();
    for (const Canvas* canvas : canvases_) {
        const Transform& t = *canvas->transform();
        // Groups above a nested canvas still fade it.
        float alpha = 1.0f;
        // The walk starts at the canvas itself and so never visits the groups above it. Asking
        // from the parent leaves the canvas's own group to Walk, which would otherwise count it
        // twice.
        if (const Transform* parent = t.parent()) alpha = CanvasGroup::EffectOn(*parent->gameObject()).alpha;
        Walk(t, *canvas, alpha, Clip{}, canvas->scaleFactor());
    }
    text_.EndFrame();
    // Needs the complete list of pieces, so it follows the loop over the canvases.
    GatherBatches();
    if (vertices_.empty()) return;

    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(Vertex);
    // Storage grows at least twofold, so a slowly growing interface does not reallocate each
    // frame: from 1000 bytes, a need of 1100 gives 2000 and a need of 5000 gives 5000.
    if (bytes > vboCapacity_) {
        vboCapacity_ = std::max(bytes, vboCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
}

// Width and height are the target's size in the pixels the vertices are measured in. On return
// depth writes are on and the scissor is off, but blending stays on and depth testing and face
// culling stay off; later drawing that needs them otherwise must set them.
void InterfaceRenderer::Submit(int width, int height) const {
    if (batches_.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's alpha builds up as coverage. Half-transparent
    // over opaque gives 0.5 + 1 * 0.5 = 1; with the colour factors it would fall to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Each uniform goes to the program in use. The textured one comes last, so that it is current
    // when the loop starts with `flat` false.
    flat_.Use();
    glUniform2f(flatScreen_, w, h);
    program_.Use();
    glUniform2f(uScreen_, w, h);
    bool flat = false;
    const unsigned white = textures_->white();
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0);
    for (const Batch& b : batches_) {
        // The white texture marks a batch as plain colour. Programs are switched only when the
        // kind changes from one batch to the next.
        if ((b.texture == white) != flat) {
            flat = !flat;
            (flat ? flat_ : program_).Use();
        }
        if (b.clip.on) {
            glEnable(GL_SCISSOR_TEST);
            // Edges round outward so that partly covered pixels stay: 10.2 to 20.7 becomes 10 to
            // 21, a width of 11. The scissor counts from the bottom left, as the vertices do, so y
            // needs no flip.
            const int x0 = static_cast<int>(std::floor(b.clip.rect.xMin()));
            const int y0 = static_cast<int>(std::floor(b.clip.rect.yMin()));
            const int x1 = static_cast<int>(std::ceil(b.clip.rect.xMax()));
            const int y1 = static_cast<int>(std::ceil(b.clip.rect.yMax()));
            glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        if (!flat) glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

// Alpha and clip are passed by value: what a node changes reaches its descendants but not its
// siblings. A node is added before its children, which puts them on top.
void InterfaceRenderer::Walk(const Transform& node, const Canvas& owner, float alpha, Clip clip, float canvasScale) {
    const GameObject& o = *node.gameObject();
    if (!o.activeInHierarchy()) return;
    // The owner passes this test, and so does an enabled nested canvas that does not sort on its
    // own; that one is drawn here as part of the owner.
    if (const Canvas* c = o.GetComponent<Canvas>(); c && c != &owner) {
        if (!c->enabled() || c->sortingCanvas() == c) return;  // hidden, or drawn in its own turn
    }
    if (const CanvasGroup* g = o.GetComponent<CanvasGroup>(); g && g->enabled())
        alpha = (g->ignoreParentGroups() ? 1.0f : alpha) * g->alpha();
    if (const RectMask2D* mask = o.GetComponent<RectMask2D>(); mask && mask->enabled()) {
        if (const RectTransform* rt = o.GetComponent<RectTransform>()) {
            const Rect r = rt->screenRect();
            // Set before the node's own graphic is added, so a mask clips that too. Nested masks
            // can only narrow the area.
            clip.rect = clip.on ? Intersect(clip.rect, r) : r;
            clip.on = true;
        }
    }
    // Zero alpha skips this graphic but not the children, since a group further down may ignore
    // its parents and be visible again.
    if (const Graphic* g = o.GetComponent<Graphic>(); g && g->isActiveAndEnabled() && alpha > 0.0f) {
        if (const Text* label = dynamic_cast<const Text*>(g))
            AddLabel(*label, alpha, clip, canvasScale);
        else
            AddGraphic(*g, alpha, clip);
    }
    for (const Transform* child : node.children()) Walk(*child, owner, alpha, clip, canvasScale);
}

// Say A with texture 1 is in batch 0 and B with texture 2 in batch 1. A new piece with texture 1
// and the same clip joins batch 0 if it is clear of B; if it overlaps B, `after` is 1, batch 0 is
// out of reach and batch 2 is opened.
int InterfaceRenderer::BatchFor(unsigned texture, const Clip& clip, const Piece& piece) {
    // Order matters only where pieces overlap: this one must come after
    // every batch holding a piece under it.
    int after = 0;
    // The comparisons are strict, so boxes that merely share an edge do not hold each other back.
    // Batch `after` itself may be joined, because pieces within a batch keep the order they were
    // added in.
    for (const Piece& p : pieces_)
        if (p.batch >= after && p.x0 < piece.x1 && piece.x0 < p.x1 && p.y0 < piece.y1 && piece.y0 < p.y1)
            after = p.batch;
    for (int b = static_cast<int>(batches_.size()) - 1; b >= after; --b)
        if (batches_[static_cast<size_t>(b)].texture == texture && SameClip(batches_[static_cast<size_t>(b)].clip, clip))
            return b;
    // The vertex range stays empty until GatherBatches fills it in.
    Batch batch;
    batch.texture = texture;
    batch.clip = clip;
    batches_.push_back(batch);
    return static_cast<int>(batches_.size()) - 1;
}

// Three pieces of 6 vertices in batches 0, 1, 0 come out as batch 0 at 0 with 12 vertices and
// batch 1 at 12 with 6. Scanning the pieces in the order added keeps overlapping ones in the same
// batch correctly stacked.
void InterfaceRenderer::GatherBatches() {
    for (size_t b = 0; b < batches_.size(); ++b) {
        Batch& batch = batches_[b];
        batch.first = static_cast<int>(vertices_.size());
        for (const Piece& p : pieces_)
            if (p.batch == static_cast<int>(b))
                vertices_.insert(vertices_.end(), staged_.begin() + p.first, staged_.begin() + p.first + p.count);
        batch.count = static_cast<int>(vertices_.size()) - batch.first;
    }
}

// Writes out one vertex per index, already transformed and tinted, so that pieces can be moved and
// joined without renumbering indices or changing state between them.
void InterfaceRenderer::AddTriangles(unsigned texture, const Clip& clip, const Transform& transform,
                                     const VertexHelper& vh, Color tint) {
    const auto& verts = vh.vertices();
    const auto& indices = vh.indices();
    Piece piece;
    piece.first = static_cast<int>(staged_.size());
    // The box starts inside out, so the first vertex sets all four sides.
    piece.x0 = piece.y0 = INFINITY;
    piece.x1 = piece.y1 = -INFINITY;
    for (uint32_t index : indices) {
        if (index >= verts.size()) continue;
        const UIVertex& v = verts[index];
        const Vector3 p = transform.TransformPoint(v.position);
        staged_.push_back({p.x, p.y, v.uv.x, 1.0f - v.uv.y, v.color.r * tint.r, v.color.g * tint.g,
                           v.color.b * tint.b, v.color.a * tint.a});
        piece.x0 = std::min(piece.x0, p.x);
        piece.y0 = std::min(piece.y0, p.y);
        piece.x1 = std::max(piece.x1, p.x);
        piece.y1 = std::max(piece.y1, p.y);
    }
    piece.count = static_cast<int>(staged_.size()) - piece.first;
    // With nothing staged the box is still inside out; leaving here also avoids opening an empty
    // batch.
    if (piece.count == 0) return;
    piece.batch = BatchFor(texture, clip, piece);
    pieces_.push_back(piece);
}

// The tint carries only the renderer colour and the inherited alpha. An image's own colour goes
// into the mesh, and AddTriangles multiplies the two.
void InterfaceRenderer::AddGraphic(const Graphic& graphic, float alpha, const Clip& clip) {
    Color tint = graphic.canvasRendererColor();
    tint.a *= alpha;
    if (tint.a <= 0.0f) return;
    unsigned texture = textures_->white();
    const Image* image = dynamic_cast<const Image*>(&graphic);
    if (image) texture = textures_->Get("sprites", image->sprite());
    const bool sliced = image && (image->type() == Image::Type::Sliced || image->type() == Image::Type::SlicedFilled);
    SpriteBorder border;
    if (sliced) border = textures_->Border("sprites", image->sprite());
    // A sliced image whose sprite has no border falls through to the graphic's own mesh.
    if (sliced && border.any()) {
        // A sliced fill keeps its rounded ends at the cut.
        if (image->type() == Image::Type::SlicedFilled && image->fillAmount() <= 0.0f)
            scratch_.Clear();
        else
            BuildSliced(image->visibleRect(), border, image->color(), scratch_);
    } else if (image && image->type() == Image::Type::Filled && IsRadial(image->fillMethod())) {
        const Rect r = graphic.rectTransform().rect();
        BuildRadialFill(r, image->fillMethod(), image->fillOrigin(), image->fillClockwise(), image->fillAmount(),
                        image->color(), scratch_);
    } else {
        graphic.OnPopulateMesh(scratch_);
    }
    AddTriangles(texture, clip, *graphic.transform(), scratch_, tint);
}

void InterfaceRenderer::AddLabel(const Text& label, float alpha, const Clip& clip, float canvasScale) {
    Color tint = label.canvasRendererColor();
    tint.a *= alpha;
    const Color c = label.color();
    // Tested before the text cache is asked, so invisible or empty labels cost no lookup.
    if (tint.a * c.a <= 0.0f || label.text().empty()) return;
    const Rect r = label.rectTransform().rect();
    const float scale = canvasScale > 0.0f ? canvasScale : 1.0f;
    // Text is laid out in screen pixels to stay sharp: size 20 at scale 1.5 is asked for at 30.
    // The wrap width rounds down, so 300.75 becomes 300 and lines do not pass the rectangle's
    // edge.
    const int pixelSize = static_cast<int>(std::lround(static_cast<float>(label.fontSize()) * scale));
    const int wrap = static_cast<int>(std::floor(r.width * scale));
    const LabelMesh mesh = text_.Get(label, pixelSize, wrap);
    if (!mesh.texture) return;
    // The laid-out box keeps its pixel size and sits in the rectangle by
    // the alignment; glyph quads are placed from its top left.
    const float w = static_cast<float>(mesh.width) / scale;
    const float h = static_cast<float>(mesh.height) / scale;
    const Vector2 along = AlignmentFraction(label.alignment());
    // The fraction shares out the spare room: a box 60 wide in a rectangle of 100 with a fraction
    // of 0.5 starts 20 from the left. Vertically it is measured from the top.
    const float x0 = r.xMin() + (r.width - w) * along.x;
    const float y1 = r.yMax() - (r.height - h) * along.y;
    const float k = 1.0f / scale;
    scratch_.Clear();
    for (size_t i = 0; i < mesh.count; ++i) {
        const LabelQuad& g = mesh.quads[i];
        // Glyph offsets are pixels rightward and downward from the box's top left; `k` brings them
        // back to canvas units, and y is subtracted because the canvas runs upward.
        const float left = x0 + g.x0 * k, right = x0 + g.x1 * k;
        const float top = y1 - g.y0 * k, bottom = y1 - g.y1 * k;
        // Atlas rows run down the glyph; the vertices carry v flipped, as
        // every picture's do.
        const UIVertex quad[4] = {{{left, bottom, 0}, c, {g.u0, 1.0f - g.v1}},
                                  {{left, top, 0}, c, {g.u0, 1.0f - g.v0}},
                                  {{right, top, 0}, c, {g.u1, 1.0f - g.v0}},
                                  {{right, bottom, 0}, c, {g.u1, 1.0f - g.v1}}};
        scratch_.AddQuad(quad);
    }
    AddTriangles(mesh.texture, clip, *label.transform(), scratch_, tint);
}

}  // namespace engine
