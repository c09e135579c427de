/*
 * Holds the two minimum IO log levels, for logs and for system logs, as database-backed enum
 * properties, and pushes them to an IoLogLevelsInterface. applyLevels loads each level, or resets
 * it to levelError, and then pushes both. handlePropertyChange pushes a single changed level, but
 * does nothing while applyLevels is writing or when there is no receiver.
 */
#include "io/EzrIoLogSettingsNode.hpp"

namespace {

const PropertyEnum::Entry levelTable[] = {
    {0, "DEBUG"}, {1, "NOTICE"}, {2, "WARNING"}, {3, "ERROR"}, {4, "FATAL"},
};
// Derived from the table: 5 levels.
constexpr uint32_t levelCount = sizeof levelTable / sizeof levelTable[0];

} // namespace

EzrIoLogSettingsNode::EzrIoLogSettingsNode(IoLogLevelsInterface* levels)
    : Qx3Node("IOLOGSETTINGS"), levels_(levels),
      logLevel_(std::make_shared<PropertyDatabaseContainer<PropertyEnum>>("GlobalLogMinimumLevel", levelTable,
                                                                          levelCount)),
      systemLevel_(std::make_shared<PropertyDatabaseContainer<PropertyEnum>>("GlobalSystemLogMinimumLevel",
                                                                             levelTable, levelCount))
{
    logLevel_->setDescription(
        "[\"DEBUG\" | \"NOTICE\" | \"WARNING\" | \"ERROR\" | \"FATAL\"] Sets the minimum "
        "required log level for generating IO logs on all IO ports. May be overwritten by "
        "the individual port setting.");
    systemLevel_->setDescription("[\"DEBUG\" | \"NOTICE\" | \"WARNING\" | \"ERROR\" | \"FATAL\"] Sets the "
                                 "minimum required log level for "
                                 "adding IO logs to the system logon all IO ports. May be overwritten by the "
                                 "individual port setting.");
    addProperty(logLevel_);
    addProperty(systemLevel_);
}

EzrIoLogSettingsNode::~EzrIoLogSettingsNode()
{
    removeProperty(logLevel_);
    removeProperty(systemLevel_);
}

void EzrIoLogSettingsNode::applyLevels(bool reset)
{
    // While set, handlePropertyChange returns at once, so values written here are pushed only
    // once, after the loop.
    suppress_ = true;
    PropertyDatabaseContainer<PropertyEnum>* both[2] = {logLevel_.get(), systemLevel_.get()};
    // A reset or a missing row writes levelError. Any other load result leaves the property's
    // value as it is.
    for (PropertyDatabaseContainer<PropertyEnum>* level : both) {
        // The node is in the tree by now: the load finds its row.
        if (reset || level->load() == Qx3Error::notExists) {
            (void)level->setNumericValue(levelError);
        }
    }
    suppress_ = false;
    // With a null receiver, the levels are only stored.
    if (levels_ != nullptr) {
        levels_->setLogMinimumLevel(logLevel_->getNumericValue());
        levels_->setSystemLogMinimumLevel(systemLevel_->getNumericValue());
    }
}

void EzrIoLogSettingsNode::handlePropertyChange(Property* property)
{
    // Changes during applyLevels are dropped here because applyLevels pushes both levels itself
    // afterwards.
    if (suppress_ || levels_ == nullptr) {
        return;
    }
    if (property == logLevel_.get()) {
        levels_->setLogMinimumLevel(logLevel_->getNumericValue());
    } else if (property == systemLevel_.get()) {
        levels_->setSystemLogMinimumLevel(systemLevel_->getNumericValue());
    }
}
