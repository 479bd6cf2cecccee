// Forwards to tests/support for plugins/rcd/qxrcd10_test.cc only, which still
// includes this header and names `plugintest`. Once that file includes the
// support/ headers below and names test_support, this folder goes.
#pragma once

#include "support/files.h"
#include "support/plugin_library.h"

namespace plugintest = test_support;
