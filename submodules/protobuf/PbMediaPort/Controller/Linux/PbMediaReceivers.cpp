/*
 * Implements the reporter that logs enumeration numbers the parse could not place in their field.
 * After each parse, check scans the message's unknown fields. For a varint under a number the
 * schema declares as an enumeration, it writes one warning line. logged_ remembers reported
 * numbers, so each field is logged at most once for the reporter's lifetime.
 */
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include "Log/Log.hpp"

void PbUnknownEnumReporter::setLog(Log* log, std::string label)
{
    log_ = log;
    label_ = std::move(label);
}

void PbUnknownEnumReporter::check(const google::protobuf::Message& message)
{
    // With no log set nothing is scanned, and logged_ stays untouched, so a field is still
    // reported after a log is set.
    if (log_ == nullptr) {
        return;
    }
    const google::protobuf::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const google::protobuf::UnknownField& field = unknown.field(i);
        const int number = field.number();
        // Skips non-varint entries, numbers of 0 or below, numbers of 128 or more (past the
        // bitset), and numbers already logged.
        if (field.type() != google::protobuf::UnknownField::TYPE_VARINT || number <= 0 ||
            static_cast<size_t>(number) >= logged_.size() || logged_.test(static_cast<size_t>(number))) {
            continue;
        }
        const google::protobuf::FieldDescriptor* descriptor =
            message.GetDescriptor()->FindFieldByNumber(number);
        // Unknown varints under an undeclared number or a field that is not an enumeration are not
        // reported.
        if (descriptor == nullptr ||
            descriptor->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_ENUM) {
            continue;
        }
        // Marked before logging, so further unknown values of the same field, in this message or
        // later ones, are not logged again.
        logged_.set(static_cast<size_t>(number));
        // Logged at level 2, with the field number as the entry's parameter and the raw value in
        // the text.
        log_->log(2, "SW", static_cast<uint32_t>(number),
                  "%s: %s.%s %llu is not a known value, read as absent", label_.c_str(),
                  message.GetDescriptor()->name().c_str(), descriptor->name().c_str(),
                  static_cast<unsigned long long>(field.varint()));
    }
}
