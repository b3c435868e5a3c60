// Walks of the object hierarchy (world transforms, activity, destruction, searches below an
// object) do not recurse: a chain far deeper than the call stack is walked like a short one.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "engine/World.h"

namespace {

// Runs `body` on a thread with a small stack, which a recursive walk of the chain overflows.
void OnSmallStack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* f) -> void* {
    (*static_cast<std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class Marker : public engine::Component {
 public:
  int disabled = 0;
  void OnDisable() override { ++disabled; }
};

TEST(DeepHierarchy, AChainDeeperThanTheStackIsWalkedWithoutRecursion) {
  constexpr int DEPTH = 40000;
  OnSmallStack([] {
    engine::World world;
    engine::GameObject* root = &world.CreateObject("Link0");
    engine::GameObject* leaf = root;
    for (int i = 1; i < DEPTH; ++i) {
      leaf = &world.CreateObject("Link" + std::to_string(i), leaf);
      leaf->transform().SetLocalPosition({1.0f, 0.0f, 0.0f});
    }
    auto& marker = world.AddComponent<Marker>(*leaf);
    world.StartUp();

    EXPECT_EQ(leaf->transform().Position().x, static_cast<float>(DEPTH - 1));
    leaf->transform().SetPosition({0.0f, 2.0f, 0.0f});
    EXPECT_EQ(leaf->transform().LocalPosition(), glm::vec3(-(DEPTH - 2), 2.0f, 0.0f));
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), &marker);

    root->SetActive(false);
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    EXPECT_EQ(marker.disabled, 1);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);

    root->SetActive(true);
    world.Destroy(*root);
    EXPECT_TRUE(marker.IsDestroyed());
    EXPECT_EQ(marker.disabled, 2);
    EXPECT_EQ(world.FindObject("Link" + std::to_string(DEPTH - 1)), nullptr);
  });
}

}  // namespace
