#include "engine/render/shadow_map.h"

#include "engine/render/gl.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

ShadowMap::~ShadowMap() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depth_) glDeleteTextures(1, &depth_);
}

bool ShadowMap::Init(int size) {
    size_ = size;
    glGenTextures(1, &depth_);
    glBindTexture(GL_TEXTURE_2D, depth_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Compared in the sampler: each tap is already a 2×2 filtered answer.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &depth_);
        framebuffer_ = depth_ = 0;
    }
    return complete;
}

void ShadowMap::Fit(glm::vec3 lightDirection, glm::vec3 focus, float radius) {
    const glm::vec3 dir = glm::normalize(lightDirection);
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const float depthReach = radius * 4.0f;
    radius_ = radius > 0.0f ? radius : 1.0f;
    depthReach_ = depthReach > 0.0f ? depthReach : 1.0f;
    glm::mat4 view = glm::lookAtLH(glm::vec3(0.0f), dir, up);
    // Snap the focus to whole texels in the sun's view.
    const float texel = 2.0f * radius / static_cast<float>(size_ > 0 ? size_ : 1);
    glm::vec4 f = view * glm::vec4(focus, 1.0f);
    f.x = std::floor(f.x / texel) * texel;
    f.y = std::floor(f.y / texel) * texel;
    const glm::mat4 projection =
        glm::orthoLH_NO(f.x - radius, f.x + radius, f.y - radius, f.y + radius, f.z - depthReach, f.z + depthReach);
    lightViewProjection_ = projection * view;
    glm::mat4 bias(0.5f);
    bias[3] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    shadowMatrix_ = bias * lightViewProjection_;
}

bool ShadowMap::Reaches(glm::vec3 centre, float radius) const {
    // Clip space of an orthographic view: one unit is the square's half
    // side across, the depth reach along the light.
    const glm::vec4 p = lightViewProjection_ * glm::vec4(centre, 1.0f);
    const float across = 1.0f + radius / radius_, along = 1.0f + radius / depthReach_;
    return std::abs(p.x) <= across && std::abs(p.y) <= across && std::abs(p.z) <= along;
}

void ShadowMap::Begin() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, size_, size_);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The outermost texels stay clear, so a lookup beyond the map (clamped
    // to its edge) finds nothing in the way, with no test in the shader.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, size_ - 2, size_ - 2);
}

void ShadowMap::End() const { glDisable(GL_SCISSOR_TEST); }

}  // namespace engine
