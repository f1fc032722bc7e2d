// The precompiled headers of the layers plus the test framework.
#pragma once
#include "cmake/precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
