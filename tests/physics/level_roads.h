/*
 * Turns each level's track in the game scene's JSON into a spline path and the ribbon geometry
 * swept along it, for tests to feed to mesh code. Failures go to gtest from inside the helper: an
 * unreadable scene gives one failure and an empty list, while a path or ribbon that does not build
 * is noted and the loop goes on. Callers therefore check the list before relying on it.
 */
#pragma once
// The collision meshes of the shipped levels' roads, built from the game
// scene as the road component builds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/path/spline_path.h"
#include "engine/path/spline_ribbon.h"

struct LevelRoad {
    std::string level;
    engine::RibbonGeometry geometry;
    engine::SplinePath path;  // the track the road follows
};

inline std::vector<LevelRoad> ShippedLevelRoads() {
    using namespace engine;
    std::vector<LevelRoad> roads;
    const auto text = Assets::ReadText("scenes/Game.json");
    if (!text) {
        ADD_FAILURE() << "the game scene cannot be read";
        return roads;
    }
    // The scene is const, so operator[] adds nothing and the keys read that way must exist;
    // value() is used where a key may be absent.
    const nlohmann::json scene = nlohmann::json::parse(*text);
    for (const auto& level : scene["objects"]) {
        if (!level.value("name", "").starts_with("Level ")) continue;
        for (const auto& child : level["children"]) {
            if (child.value("name", "") != "Track") continue;
            SplinePath path;
            RibbonSettings settings;
            // The components may come in either order, because the ribbon is built only after the
            // loop has seen them all.
            for (const auto& c : child["components"]) {
                if (c["type"] == "SplineComponent") {
                    std::vector<Vector3> points;
                    for (const auto& p : c["_controlPoints"]) points.push_back({p[0], p[1], p[2]});
                    EXPECT_TRUE(path.Build(points));
                } else if (c["type"] == "SplineRibbon") {
                    // A setting the scene leaves out keeps its RibbonSettings default.
                    settings.width = c.value("_width", settings.width);
                    settings.edgeHeight = c.value("_edgeHeight", settings.edgeHeight);
                    settings.sampleSpacing = c.value("_sampleSpacing", settings.sampleSpacing);
                    for (const auto& g : c.value("_gaps", nlohmann::json::array())) settings.gaps.push_back({g[0], g[1]});
                    for (const auto& n : c.value("_narrowings", nlohmann::json::array()))
                        settings.narrowings.push_back({n[0], n[1], n[2]});
                }
            }
            LevelRoad road{level.value("name", ""), {}, path};
            EXPECT_TRUE(BuildSplineRibbon(path, settings, road.geometry)) << road.level;
            roads.push_back(std::move(road));
        }
    }
    return roads;
}
