#pragma once
// The adverts facade's settings, authored as the configuration asset
// "AdsConfiguration" (assets/configuration/AdsConfiguration.json). They
// describe the advert mediation account and its timing; with no advert
// network attached the facade needs only to know that they are present.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/fields.h"

namespace MorvaneNamespace {

struct AdsConfiguration {
    std::string IronSourceAppID;        // the application's id at the mediation service
    float FailedAdRetryInterval = 10.0f;  // seconds before a failed load is retried
    float InterstitialAdCooldown = 30.0f;  // seconds between two interstitials
    int DpiScaling = 0;

    // The asset `name` from assets/configuration/, loaded once and then
    // shared. Null when there is no such asset (quietly: the asset is
    // optional) or when it is malformed (with an error naming the file and
    // the value).
    static std::shared_ptr<const AdsConfiguration> Load(std::string_view name);

    static void DeclareFields(engine::Fields<AdsConfiguration>& f);
};

}  // namespace MorvaneNamespace
