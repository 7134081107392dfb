/*
 * Keeps a dictionary's entry list and its key-to-position index in step, so lookups go through the
 * index while the list alone holds the order.
 */
#include "xmldict/XMLValue.h"

namespace XMLDictionary {

Value Dictionary::value(const DictKey& key) const
{
    const auto it = mIndex.constFind(key);
    return it == mIndex.constEnd() ? Value() : mEntries.at(*it).second;
}

void Dictionary::setValue(const DictKey& key, const Value& value)
{
    const auto it = mIndex.constFind(key);
    if (it != mIndex.constEnd()) {
        mEntries[*it].second = value;
        return;
    }
    mIndex.insert(key, int(mEntries.size()));
    mEntries.append({key, value});
}

bool Dictionary::remove(const DictKey& key)
{
    const auto it = mIndex.constFind(key);
    if (it == mIndex.constEnd())
        return false;
    const int at = *it;
    mEntries.removeAt(at);
    mIndex.remove(key);
    // Later entries have moved down one place: after removing position 1, positions 2 and 3 become
    // 1 and 2.
    for (auto& index : mIndex)
        if (index > at)
            --index;
    return true;
}

void Dictionary::clear()
{
    mEntries.clear();
    mIndex.clear();
}

} // namespace XMLDictionary
