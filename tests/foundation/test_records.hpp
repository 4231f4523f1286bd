/*
 * Declares two small records and registers a schema for each by specializing
 * velmor::record::Schema. Each schema pairs a record name with a tuple of field descriptors that
 * link a key to a member. Inner is nested inside Sample as a vector. Sample's descriptors mix
 * plain fields with Presence::Optional, Optional with WhenAbsent::Omit, and Presence::Defaulted.
 */
#pragma once

// Small records that exercise every kind of field the record rules know.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace velmor::testing {

struct Inner {
    std::string name;
    std::uint64_t size = 0;
};

// The field kinds are spread over Sample, while Inner gives it a nested record to hold in a list.
struct Sample {
    bool enabled = false;
    std::optional<std::string> note;
    std::optional<std::string> link;
    std::vector<Inner> items;
    // A default-constructed Sample carries 5 here, and the schema marks this field as Defaulted.
    std::uint8_t level = 5;
};

}  // namespace velmor::testing

template <>
struct velmor::record::Schema<velmor::testing::Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::tuple{
        field("name", &testing::Inner::name),
        field("size", &testing::Inner::size),
    };
};

template <>
struct velmor::record::Schema<velmor::testing::Sample> {
    static constexpr std::string_view name = "Sample";
    // The tuple order is the order in which the fields are declared to the record rules.
    static constexpr auto fields = std::tuple{
        field("enabled", &testing::Sample::enabled),
        field("note", &testing::Sample::note, Presence::Optional),
        field("link", &testing::Sample::link, Presence::Optional, WhenAbsent::Omit),
        field("items", &testing::Sample::items),
        field("level", &testing::Sample::level, Presence::Defaulted),
    };
};
