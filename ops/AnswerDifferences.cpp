/*
 * Names the fields in which two answers of the same type differ. DifferingFields chooses the
 * comparison by the type the first answer holds: network records and device parameters go through
 * the change lists of FieldChanges, of which only the field names are kept, while write results
 * and device entries are compared member by member. An empty list can mean equal answers, answers
 * of different types, or a type that has no comparison here.
 */
#include "AnswerDifferences.h"

#include "FieldChanges.h"

#include "ParamBlock.h"

#include <type_traits>

namespace velqor::ops {

namespace {

std::vector<std::string> FieldNames(const std::vector<FieldChange>& changes) {
    std::vector<std::string> names;
    for (const FieldChange& change : changes)
        names.push_back(change.field);
    return names;
}

std::vector<std::string> EntryFields(const DeviceEntry& a, const DeviceEntry& b) {
    std::vector<std::string> names;
    if (a.address != b.address)
        names.push_back("ip");
    if (a.name != b.name)
        names.push_back("name");
    if (a.firmwareVersion != b.firmwareVersion)
        names.push_back("firmware");
    return names;
}

std::vector<std::string> DeviceFields(const DeviceParamReply& a, const DeviceParamReply& b) {
    // Answers of different kinds give this one entry, and their elements are not looked at.
    if (a.kind != b.kind)
        return {"kind of answer"};
    // Each answer fills a fresh store of its own, so nothing carries over from one to the other.
    // The ids go along to tell which parameters each answer reported.
    DeviceParamStore storeA;
    DeviceParamStore storeB;
    ApplyParamElements(a.elements, storeA);
    ApplyParamElements(b.elements, storeB);
    return FieldNames(
        DeviceChanges(storeA, ElementIds(a.elements), storeB, ElementIds(b.elements)));
}

} // namespace

std::vector<std::string> DifferingFields(const Reply& first, const Reply& other) {
    if (first.index() != other.index())
        return {};
    return std::visit(
        [&](const auto& a) -> std::vector<std::string> {
            using R = std::decay_t<decltype(a)>;
            // Cannot throw: the indexes were found equal above, so other holds an R as well.
            const R& b = std::get<R>(other);
            if constexpr (std::is_same_v<R, ReadNetReply>)
                return FieldNames(NetChanges(a.record, b.record));
            else if constexpr (std::is_same_v<R, WriteNetResult>)
                return a.status != b.status ? std::vector<std::string>{"status"}
                                            : std::vector<std::string>{};
            else if constexpr (std::is_same_v<R, DeviceParamReply>)
                return DeviceFields(a, b);
            else if constexpr (std::is_same_v<R, DeviceEntry>)
                return EntryFields(a, b);
            else
                return {};
        },
        first);
}

} // namespace velqor::ops
