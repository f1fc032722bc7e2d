#pragma once
// A class with one member of every type the codec knows, so the fuzzer
// also reaches the Boolean, Single and Double paths that neither save
// record uses, and a second list of each kind sharing its metadata.
#include "engine/storage/nrbf_schema.h"

namespace fuzz {

const engine::nrbf::ClassSchema& EveryTypeSchema();
engine::nrbf::Record EveryTypeSample();

}  // namespace fuzz
