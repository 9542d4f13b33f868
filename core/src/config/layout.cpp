/*
 * Converts tab groups to and from their stored form and describes that form's JSON fields. The
 * same five fields are listed in from_group, to_group and the record, so a new one has to be added
 * to all three to survive a round trip.
 */
#include <core/config/layout.hpp>

namespace core::config {

GroupConfig GroupConfig::from_group(const tabs::Group& group) {
    return GroupConfig{group.id, group.name, group.color_slot, group.collapsed, group.last_active};
}

tabs::Group GroupConfig::to_group() const {
    tabs::Group group;
    group.id = id;
    group.name = name;
    group.color_slot = color_slot;
    group.collapsed = collapsed;
    group.last_active = last_active;
    return group;
}

} // namespace core::config

namespace core::json {

const Record<config::GroupConfig>& Schema<config::GroupConfig>::record() {
    using G = config::GroupConfig;
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const Record<G> r{"GroupConfig",
                             {
                                 required("id", &G::id),
                                 required("name", &G::name),
                                 required("color_slot", &G::color_slot),
                                 optional("collapsed", &G::collapsed),
                                 optional("last_active", &G::last_active, Write::UnlessEmpty),
                             }};
    return r;
}

} // namespace core::json
