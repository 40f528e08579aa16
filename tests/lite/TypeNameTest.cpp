/*
 * Compares the readable names made from type_info with expected texts: full names with dots
 * between namespaces, short names without the namespace, and value names that use System names for
 * basic types and the full name for others.
 */
#include <gtest/gtest.h>

#include <string>

#include "lite/TypeName.h"

namespace Outer::Inner {
struct Thing {};
// A template whose argument has dots of its own: the short name must lose only the namespace
// before Box and keep the one inside the angle brackets.
template <class T>
struct Box {};
}  // namespace Outer::Inner

using namespace Vantor::Sys;

TEST(TypeName, DottedFullAndShortNames) {
    struct Case {
        const std::type_info& type;
        const char* full;
        const char* shortName;
        const char* valueName;
    } cases[] = {
        {typeid(Outer::Inner::Thing), "Outer.Inner.Thing", "Thing", "Outer.Inner.Thing"},
        {typeid(Outer::Inner::Box<Outer::Inner::Thing>), "Outer.Inner.Box<Outer.Inner.Thing>",
         "Box<Outer.Inner.Thing>", "Outer.Inner.Box<Outer.Inner.Thing>"},
        {typeid(int32_t), "int", "int", "System.Int32"},
        {typeid(uint8_t), "unsigned char", "unsigned char", "System.Byte"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(TypeFullName(c.type), c.full);
        EXPECT_EQ(TypeShortName(c.type), c.shortName);
        EXPECT_EQ(ValueTypeName(c.type), c.valueName);
    }
    EXPECT_EQ(ValueTypeName(typeid(std::string)), "System.String");
    EXPECT_EQ(ValueTypeShortName(typeid(int32_t)), "Int32");
    EXPECT_EQ(ValueTypeShortName(typeid(bool)), "Boolean");
    EXPECT_EQ(ValueTypeShortName(typeid(Outer::Inner::Thing)), "Thing");
    // Without a dot the text comes back whole, and an empty text stays empty.
    EXPECT_EQ(TypeShortName("NoDots"), "NoDots");
    EXPECT_EQ(TypeShortName(""), "");
}
