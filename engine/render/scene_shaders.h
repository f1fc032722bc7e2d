#pragma once
// GLSL sources of the scene's passes, written in what GLSL 3.30 core and
// GLSL ES 3.00 share, so the desktop and the browser draw alike.
//
// Meshes are drawn instanced: copies of one mesh with one material go in
// batches of up to kInstancesPerBatch, each copy as four vectors of the
// uniform array uInstances (three rows of its model matrix, its colour).
// Uniforms rather than per-instance attributes keep the vertex layout the
// same for every draw, which software drivers reward.
namespace engine::scene_shaders {

constexpr int kInstancesPerBatch = 32;

// The ground's patterns (plain, grass, paving, water, sand), one program
// each, and the #define line that makes pattern `pattern` of
// kGroundFragment (grass for a number out of range).
constexpr int kGroundPatterns = 5;
const char* GroundPatternDefine(int pattern);

// The lit pass's variants: a sum of these flags picks one.
constexpr int kLitFlag = 1, kShadowsFlag = 2, kEdgeFlag = 4, kLitVariants = 8;
// The #define lines that make the variant `flags` of kLitVertex and
// kLitFragment; they go after the dialect's version line.
const char* LitVariantDefines(int flags);

extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kSunVertex;
extern const char* const kSunFragment;
extern const char* const kGroundVertex;
extern const char* const kGroundFragment;
extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kEffectVertex;
extern const char* const kEffectFragment;

}  // namespace engine::scene_shaders
