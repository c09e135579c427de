/*
 * Holds a secret text that load fetches from the global settings model, falling back to the
 * default text, and that value hands out as copies. load reads into a stack buffer and swaps the
 * text into value_ under mutex_. Every buffer that held the text, and each replaced value, is
 * wiped with explicit_bzero.
 */
#include "nodes/StoredSecret.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "nodes/Property.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

StoredSecret::StoredSecret(const char* nodePath, const char* name, const char* defaultText)
    : nodePath_(nodePath), name_(name), defaultText_(defaultText), value_(defaultText)
{
}

StoredSecret::~StoredSecret()
{
    ::explicit_bzero(value_.data(), value_.size());
}

int StoredSecret::load()
{
    PropertyDatabaseModel* model = PropertyDatabaseModel::getGlobal();
    int result = 10;
    std::string text = defaultText_;
    if (model != nullptr) {
        const int32_t nodeId = model->getNodeId(nodePath_);
        char buffer[Property::textBufferSize] = {};
        // A node id of zero or less skips the lookup, so found stays -1 and load reports 10 with
        // the default text.
        const int found = nodeId > 0 ? model->getValue(nodeId, name_, buffer, sizeof buffer) : -1;
        if (found == 1) {
            text = buffer;
            result = 0;
        } else if (found == 0) {
            result = 2;
        }
        ::explicit_bzero(buffer, sizeof buffer);
    }
    ScopedLock lock(mutex_);
    ::explicit_bzero(value_.data(), value_.size());
    value_ = text;
    ::explicit_bzero(text.data(), text.size());
    return result;
}

std::string StoredSecret::value()
{
    ScopedLock lock(mutex_);
    return value_;
}
