#pragma once
// Draws the interface over the scene: every enabled canvas that sorts on
// its own, lowest sorting order first; within a canvas parents before
// children and earlier siblings before later ones — the same order the
// event system hits in reverse, so what a tap hits is what is on top.
// Canvas-group alpha multiplies everything under the group, RectMask2D
// scissors its subtree. What shares a texture and a clip is drawn in one
// call, a graphic moved ahead of those it does not overlap to join one. Geometry goes through the object's transform, so
// scaled or moved elements are drawn where the layout and the hit test
// put them.
#include <cstdint>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/render/gl_program.h"
#include "engine/render/text_cache.h"
#include "engine/ui/vertex_helper.h"

namespace engine {

class Canvas;
class Graphic;
class Image;
class Text;
class TextureCache;
class Transform;

class InterfaceRenderer {
public:
    InterfaceRenderer() = default;
    ~InterfaceRenderer();
    InterfaceRenderer(const InterfaceRenderer&) = delete;
    InterfaceRenderer& operator=(const InterfaceRenderer&) = delete;

    bool Init(TextureCache& textures, std::string* error);
    // Draws the current runtime's canvases into the bound target.
    void Draw(int width, int height) {
        Prepare();
        Submit(width, height);
    }
    // The two halves of Draw: Prepare lays out the canvases and hands their
    // triangles to the GPU; Submit draws them into the bound target, as
    // often as asked, until the next Prepare.
    void Prepare();
    void Submit(int width, int height) const;

    TextCache& text() { return text_; }
    int lastBatchCount() const { return static_cast<int>(batches_.size()); }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
    };
    struct Clip {
        bool on = false;
        Rect rect;
    };
    struct Batch {
        unsigned texture = 0;
        int first = 0;
        int count = 0;
        Clip clip;
    };
    // One graphic's triangles, in drawing order, with the box they cover.
    struct Piece {
        int first = 0, count = 0;  // in staged_
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int batch = 0;
    };

    void CollectCanvases();
    void Walk(const Transform& node, const Canvas& owner, float alpha, Clip clip, float canvasScale);
    void AddGraphic(const Graphic& graphic, float alpha, const Clip& clip);
    void AddLabel(const Text& label, float alpha, const Clip& clip, float canvasScale);
    void AddTriangles(unsigned texture, const Clip& clip, const Transform& transform, const VertexHelper& vh,
                      Color tint);
    // The batch `piece` joins: the latest with its texture and clip that
    // is drawn no earlier than anything the piece overlaps, or a new one.
    int BatchFor(unsigned texture, const Clip& clip, const Piece& piece);
    // Puts the staged pieces' vertices in batch order.
    void GatherBatches();

    TextureCache* textures_ = nullptr;
    TextCache text_;
    GlProgram program_;
    GlProgram flat_;  // batches without a sprite: no texture tap
    int uScreen_ = -1;
    int flatScreen_ = -1;
    unsigned vao_ = 0, vbo_ = 0;
    size_t vboCapacity_ = 0;

    std::vector<const Canvas*> canvases_;
    std::vector<Vertex> staged_;    // as the graphics are added
    std::vector<Piece> pieces_;
    std::vector<Vertex> vertices_;  // batch after batch, as drawn
    std::vector<Batch> batches_;
    VertexHelper scratch_;
    std::vector<UIVertex> cut_;
};

}  // namespace engine
