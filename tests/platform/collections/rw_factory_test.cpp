/*
 * Registers two small collectable classes with the factory, creates objects by class id and by
 * string id, then removes the keys one at a time. The registrations live outside the test, so each
 * key added must be removed again before the test ends.
 */
#include "velmontari/platform/collections/rw_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "velmontari/platform/collections/rw_collectable.h"
#include "velmontari/platform/collections/rw_string_id.h"

namespace {

class Widget : public RWCollectable {
 public:
  // Serves both as the registration key and as the value isA() returns, which lets the test tell
  // from a created object which creator made it.
  static constexpr RWClassID kId = 77;
  RWClassID isA() const override { return kId; }
  RWCollectable* newSpecies() const override { return new Widget(); }
  static RWCollectable* Create() { return new Widget(); }
};

class Gadget : public RWCollectable {
 public:
  RWClassID isA() const override { return 78; }
  static RWCollectable* Create() { return new Gadget(); }
};

TEST(RWFactoryTest, CreatesByClassIdAndByStringIdUntilRemoved) {
  rwAddToFactory(&Widget::Create, Widget::kId, RWStringID("Widget"));
  rwAddToFactory(&Gadget::Create, 78, RWStringID("Gadget"));

  std::unique_ptr<RWCollectable> byId(rwCreateFromFactory(Widget::kId));
  std::unique_ptr<RWCollectable> byName(rwCreateFromFactory(RWStringID("Widget")));
  ASSERT_NE(byId, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byId->isA(), Widget::kId);
  EXPECT_EQ(byName->isA(), Widget::kId);
  EXPECT_NE(byId.get(), byName.get()) << "each creation is a new object";
  std::unique_ptr<RWCollectable> gadget(rwCreateFromFactory(RWStringID("Gadget")));
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->isA(), 78);

  // An unregistered id yields null, not an exception, so callers have to check the result.
  EXPECT_EQ(rwCreateFromFactory(static_cast<RWClassID>(9999)), nullptr);
  EXPECT_EQ(rwCreateFromFactory(RWStringID("widget")), nullptr) << "string ids are exact";

  // Each removal takes away its own key, as a library does at unload.
  rwRemoveFromFactory(Widget::kId);
  EXPECT_EQ(rwCreateFromFactory(Widget::kId), nullptr);
  std::unique_ptr<RWCollectable> stillByName(rwCreateFromFactory(RWStringID("Widget")));
  EXPECT_NE(stillByName, nullptr);
  rwRemoveFromFactory(RWStringID("Widget"));
  EXPECT_EQ(rwCreateFromFactory(RWStringID("Widget")), nullptr);
  // Gadget's keys must survive the removal of Widget's two.
  std::unique_ptr<RWCollectable> otherStays(rwCreateFromFactory(78));
  EXPECT_NE(otherStays, nullptr);
  rwRemoveFromFactory(78);
  rwRemoveFromFactory(RWStringID("Gadget"));
  EXPECT_EQ(rwCreateFromFactory(78), nullptr);
}

}  // namespace
