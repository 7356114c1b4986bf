// SPDX-License-Identifier: BSD-3-Clause
// The plug-in's own glibconfig.h against the real 64-bit Windows compiler and
// C runtime: glib's types have the sizes glib documents, and its format
// modifiers print what they should.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// glib's documented sizes: fixed-width types, and gsize/gssize/gintptr the
// size of a pointer; glong is C's long (4 bytes on Windows).
static_assert(sizeof(gint8) == 1 && sizeof(gint16) == 2 && sizeof(gint32) == 4 &&
              sizeof(gint64) == 8);
static_assert(sizeof(guint64) == 8 && static_cast<guint64>(-1) > 0);
static_assert(sizeof(glong) == sizeof(long) && sizeof(glong) == GLIB_SIZEOF_LONG &&
              GLIB_SIZEOF_LONG == 4);
static_assert(sizeof(gsize) == sizeof(size_t) && sizeof(gssize) == sizeof(ptrdiff_t) &&
              GLIB_SIZEOF_SIZE_T == 8);
static_assert(sizeof(gintptr) == sizeof(void*) && sizeof(guintptr) == sizeof(uintptr_t) &&
              GLIB_SIZEOF_VOID_P == 8);
static_assert(sizeof(gpointer) == GLIB_SIZEOF_VOID_P);
static_assert(G_MAXSIZE == SIZE_MAX && G_MAXSSIZE == PTRDIFF_MAX);
static_assert(G_BYTE_ORDER == G_LITTLE_ENDIAN);
#ifndef G_OS_WIN32
#  error "G_OS_WIN32 is not set"
#endif

namespace {

// Through the C runtime's own printf (msvcrt's _snprintf, not mingw's
// replacement), as a Windows Wireshark formats the plug-in's texts.
template <typename... Args>
std::string Printed(const char* format, Args... args) {
    char text[64] = {};
    _snprintf(text, sizeof text - 1, format, args...);
    return text;
}

TEST(PluginGlibconfig, FormatModifiersPrintFullWidthValues) {
    EXPECT_EQ(Printed("%" G_GUINT64_FORMAT, G_GUINT64_CONSTANT(1099511627775)), "1099511627775");
    EXPECT_EQ(Printed("%" G_GINT64_FORMAT, G_GINT64_CONSTANT(-4294967296)), "-4294967296");
    EXPECT_EQ(Printed("%" G_GINT64_MODIFIER "x", G_GUINT64_CONSTANT(0x123456789a)), "123456789a");
    EXPECT_EQ(Printed("%" G_GSIZE_FORMAT, static_cast<gsize>(G_MAXSIZE)), "18446744073709551615");
    EXPECT_EQ(Printed("%" G_GINTPTR_FORMAT, static_cast<gintptr>(-1)), "-1");
}

TEST(PluginGlibconfig, PointerIntegerRoundTrips) {
    EXPECT_EQ(GPOINTER_TO_INT(GINT_TO_POINTER(-5)), -5);
    EXPECT_EQ(GPOINTER_TO_UINT(GUINT_TO_POINTER(0xFFFFFFFFu)), 0xFFFFFFFFu);
}

}  // namespace
