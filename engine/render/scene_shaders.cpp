#include "engine/render/scene_shaders.h"

namespace engine::scene_shaders {

// The sky's gradient and the sun's glow, worked out per vertex of a grid
// over the picture (SkyPass) and blended between them by the rasteriser,
// at the far plane.
const char* const kSkyVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec3 aColor;
out vec3 vColor;
void main() {
    vColor = aColor;
    gl_Position = vec4(aPosition, 1.0, 1.0);
}
)";
const char* const kSkyFragment = R"(
in vec3 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor, 1.0); }
)";

// The sun's disc, added over the sky in a rectangle of the picture
// around it (uRectangle: min x, min y, max x, max y). The view
// ray is worked out at the corners: along a flat rectangle it changes
// linearly, so the pixels only normalise it.
const char* const kSunVertex = R"(
uniform mat4 uInvViewProjection;
uniform vec3 uEye;
uniform int uOrthographic;
uniform vec4 uRectangle;
out vec3 vRay;
void main() {
    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                    vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
    vec2 p = mix(uRectangle.xy, uRectangle.zw, corners[gl_VertexID]);
    if (uOrthographic != 0) {
        vRay = vec3(0.0, p.y * 0.5, 1.0);
    } else {
        // A far point in homogeneous form, less the eye as far: the ray's
        // direction, linear in p.
        vec4 farPoint = uInvViewProjection * vec4(p, 1.0, 1.0);
        vRay = farPoint.xyz - uEye * farPoint.w;
    }
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
const char* const kSunFragment = R"(
in vec3 vRay;
uniform vec3 uToSun;
uniform vec3 uSunColor;
out vec4 outColor;
void main() {
    // t^900 by repeated squaring, far cheaper than pow.
    float t = max(dot(normalize(vRay), uToSun), 0.0);
    float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4, t16 = t8 * t8;
    float t128 = t16 * t16 * t16 * t16 * t16 * t16 * t16 * t16;
    float t512 = t128 * t128 * t128 * t128;
    float disc = t512 * t128 * t128 * t128 * t4;
    outColor = vec4(uSunColor * (disc * 1.2), 1.0);
}
)";

// The ground beyond the road: one large square under the camera, patterned
// in the shader (grass, paving, water, sand) and fogged like the rest. One
// variant a pattern (PATTERN defined as its number), so a pixel pays only
// for its own.
const char* const kGroundVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform vec3 uCentre;
uniform float uExtent;
out vec3 vWorld;
void main() {
    vec3 world = vec3(uCentre.x + aPosition.x * uExtent, uCentre.y, uCentre.z + aPosition.z * uExtent);
    vWorld = world;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";
// uNoise holds the ground's shade baked from value noise at two scales
// (ground_noise.h), red the mix and green the coarse scale alone: one
// lookup gives the ground its variation, far cheaper than computing noise
// per pixel.
const char* const kGroundFragment = R"(
in vec3 vWorld;
uniform sampler2D uNoise;
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform float uTime;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec3 uLight;
out vec4 outColor;
void main() {
    vec2 p = vWorld.xz;
    vec2 noise = texture(uNoise, p * (0.15 / 64.0)).rg;
    float t = noise.r;
    float coarse = noise.g;
#if PATTERN == 2
    vec2 cell = abs(fract(p / 2.0) - 0.5);
    float joint = step(0.47, max(cell.x, cell.y));
    t = mix(t * 0.5 + 0.25, 1.0, joint);
#elif PATTERN == 3
    t = 0.5 + 0.5 * sin(p.x * 0.7 + uTime * 1.3 + coarse * 6.0) * sin(p.y * 0.5 - uTime * 0.9);
    t = t * t;
#elif PATTERN == 4
    t = 0.5 + 0.5 * sin(p.x * 0.35 + coarse * 9.0);
#elif PATTERN == 0
    t = t * 0.3;
#endif
    vec3 color = mix(uColorA, uColorB, t) * uLight;
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(uCameraPosition - vWorld));
    outColor = vec4(mix(color, uFogColor, fog), 1.0);
}
)";

// The lit pass in variants, chosen per draw by #define lines put before the
// source (LitVariantDefines): LIT (sun, sky and ground light; without it
// flat colour), SHADOWS (the sun's shadow map), EDGE (a band along both long
// edges of a strip). A variant leaves out what it does not use, which is
// what a software rasteriser pays for per pixel. Light and fog are
// worked out per vertex; only the texture, the edge band and the shadow
// lookup are per pixel.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform vec4 uInstances[128];  // per copy: three rows of its model matrix, then its colour
uniform mat4 uViewProjection;
uniform vec4 uUvTransform;  // scale xy, offset zw
uniform vec3 uCameraPosition;
uniform vec2 uFogRange;
out vec2 vUv;
out vec4 vColor;
out float vFog;
#ifdef LIT
uniform vec3 uLightDirection;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform float uShadowStrength;
out vec3 vAmbient;
out vec3 vSun;  // the sun's light on the surface where nothing shades it
#endif
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
out vec3 vShadow;
out float vFacing;
#endif
#ifdef EDGE
out float vAcross;
#endif
void main() {
    int i = gl_InstanceID * 4;
    vec4 r0 = uInstances[i];
    vec4 r1 = uInstances[i + 1];
    vec4 r2 = uInstances[i + 2];
    vec4 p = vec4(aPosition, 1.0);
    vec4 world = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
    vec3 toCamera = uCameraPosition - world.xyz;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
    vColor = uInstances[i + 3];
    vFog = smoothstep(uFogRange.x, uFogRange.y, length(toCamera));
#ifdef LIT
    // The cofactors of the model matrix turn normals right under any scale.
    vec3 c0 = vec3(r0.x, r1.x, r2.x);
    vec3 c1 = vec3(r0.y, r1.y, r2.y);
    vec3 c2 = vec3(r0.z, r1.z, r2.z);
    vec3 n = normalize(mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1)) * aNormal);
    if (dot(n, toCamera) < 0.0) n = -n;  // both sides of thin geometry light alike
    float facing = dot(n, -uLightDirection);
    // Wrapped a little, so the side away from the sun keeps its shape.
    vSun = uLightColor * max(facing * 0.85 + 0.15, 0.0);
    vAmbient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
#ifdef SHADOWS
    vShadow = (uShadowMatrix * world).xyz;
    vFacing = facing;
#else
    if (facing <= 0.0) vSun *= 1.0 - uShadowStrength * 0.5;
#endif
#endif
#ifdef EDGE
    vAcross = aUv.x;
#endif
    gl_Position = uViewProjection * world;
}
)";
const char* const kLitFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vFog;
uniform sampler2D uTexture;
uniform vec3 uEmission;
uniform vec3 uFogColor;
#ifdef LIT
in vec3 vAmbient;
in vec3 vSun;
#endif
#ifdef SHADOWS
in vec3 vShadow;
in float vFacing;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowStrength;
#endif
#ifdef EDGE
in float vAcross;
uniform vec4 uEdgeColor;
uniform float uEdgeWidth;
#endif
out vec4 outColor;
void main() {
    vec4 base = texture(uTexture, vUv) * vColor;
#ifdef EDGE
    float edge = min(vAcross, 1.0 - vAcross);
    base.rgb = mix(base.rgb, uEdgeColor.rgb, uEdgeColor.a * (1.0 - smoothstep(uEdgeWidth * 0.8, uEdgeWidth, edge)));
#endif
    vec3 color = base.rgb;
#ifdef SHADOWS
    // One filtered tap: the sampler compares the four nearest texels and
    // blends the answers. The map's outermost texels are never drawn, so
    // whatever lies beyond it reads as lit.
    float lit = texture(uShadowMap, vShadow);
    float shade = vFacing > 0.0 ? mix(1.0 - uShadowStrength, 1.0, lit) : 1.0 - uShadowStrength * 0.5;
    color *= vAmbient + vSun * shade;
#elif defined(LIT)
    color *= vAmbient + vSun;
#endif
    color += uEmission;
    outColor = vec4(mix(color, uFogColor, vFog), base.a);
}
)";

// Depth from the sun, for the shadow map.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform vec4 uInstances[128];
uniform mat4 uLightViewProjection;
void main() {
    int i = gl_InstanceID * 4;
    vec4 p = vec4(aPosition, 1.0);
    vec4 world = vec4(dot(uInstances[i], p), dot(uInstances[i + 1], p), dot(uInstances[i + 2], p), 1.0);
    gl_Position = uLightViewProjection * world;
}
)";
// Depth only: the map has no colour to write.
const char* const kShadowFragment = R"(
void main() {}
)";

const char* const kEffectVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";
// uSoft: 0 a ribbon soft at its sides (trails, streaks), 1 a round spot
// (particles, blob shadows), 2 a four-pointed glint (sparkles).
const char* const kEffectFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform int uSoft;
out vec4 outColor;
void main() {
    float a;
    vec2 c = vUv * 2.0 - 1.0;
    if (uSoft == 1) {
        a = 1.0 - smoothstep(0.55, 1.0, length(c));
    } else if (uSoft == 2) {
        float cross = max(1.0 - abs(c.x) * 6.0 - abs(c.y) * 0.9, 1.0 - abs(c.y) * 6.0 - abs(c.x) * 0.9);
        a = clamp(max(cross, 1.0 - length(c) * 2.2), 0.0, 1.0);
    } else {
        float across = abs(c.y);
        a = 1.0 - across * across * across * across;
    }
    outColor = vec4(vColor.rgb, vColor.a * a);
}
)";

const char* GroundPatternDefine(int pattern) {
    static constexpr const char* kDefines[kGroundPatterns] = {
        "#define PATTERN 0\n", "#define PATTERN 1\n", "#define PATTERN 2\n", "#define PATTERN 3\n",
        "#define PATTERN 4\n"};
    return pattern >= 0 && pattern < kGroundPatterns ? kDefines[pattern] : kDefines[1];
}

const char* LitVariantDefines(int flags) {
    static constexpr const char* kDefines[kLitVariants] = {
        "",
        "#define LIT\n",
        "",  // shadows fall on lit surfaces only: unlit with them is plain unlit
        "#define LIT\n#define SHADOWS\n",
        "#define EDGE\n",
        "#define LIT\n#define EDGE\n",
        "#define EDGE\n",
        "#define LIT\n#define SHADOWS\n#define EDGE\n",
    };
    return flags >= 0 && flags < kLitVariants ? kDefines[flags] : "";
}

}  // namespace engine::scene_shaders
