#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

// The host asks the module which Node-API version it is written against
// before it registers it.
TEST(ModuleEntry, ReportsNodeApiVersionEight) {
  // The Node-API functions the module binds come from this executable,
  // which exports a stand-in for each.
  void* module = dlopen(KQ_ADDON_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto version =
      reinterpret_cast<int32_t (*)()>(dlsym(module, "node_api_module_get_api_version_v1"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 8);
  EXPECT_NE(dlsym(module, "napi_register_module_v1"), nullptr);
}
