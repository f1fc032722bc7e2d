#include "tour/host/tour_data_folder.h"

#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

namespace tour {

void UseTourDataFolder() {
    const std::filesystem::path& current = engine::DataFolder::Path();
    // A second tour in the same process stays in the same folder.
    if (current.filename() == kTourDataFolder) return;
    engine::DataFolder::SetPath(current / kTourDataFolder);
    engine::Preferences::Reopen();
}

}  // namespace tour
