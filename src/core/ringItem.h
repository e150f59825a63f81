#pragma once
// One item of a ring (drop-down) control: its text and its value.

#include <QString>

#include <vector>

struct RingItem {
    QString text;
    int value = 0;
    bool operator==(const RingItem &) const = default;
};
using RingItems = std::vector<RingItem>;
