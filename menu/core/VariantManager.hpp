#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/Qx3Sink.hpp"

struct FrameDescriptor;

// The frame as the daemon reports it after every connection: the part number picks the frame
// row, the boards' hardware versions (AddonHwVersion2 to 22) fill the frame's board slots.
// variantIdentified() once both are known; a disconnection forgets the versions. GUI thread.
class VariantManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    static constexpr int firstVersionEntry = 2;
    static constexpr int lastVersionEntry = 22;
    static constexpr int versionCount = lastVersionEntry - firstVersionEntry + 1;

    explicit VariantManager(Qx3Manager* manager = nullptr, QObject* parent = nullptr);

    // The process's one, made on first use.
    static VariantManager& instance();

    // Null until a known part number arrived.
    const FrameDescriptor* variant() const { return variant_; }
    bool identified() const { return identified_; }
    // Major x 10 + minor of the board in input (kind 1) or output (other kinds) board slot index;
    // 0 for a slot the frame's lists do not have.
    int boardVersion(int kind, int index) const;
    const std::vector<uint32_t>& inputBoards() const { return inputBoards_; }
    const std::vector<uint32_t>& outputBoards() const { return outputBoards_; }

    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

    // The version a board's text reports ("V12_..." gives 12); 0 for text of another form or a
    // number that does not fit.
    static int versionOfText(const QString& value);
    // The identity record's form of a version number: bit 31, major in bits 23-26, minor 19-22.
    static uint32_t versionRecordOf(int version);

signals:
    void variantIdentified();

public slots:
    void connectionStateChanged(bool connected);

private:
    void handleValue(const QString& key, const QString& value);

    const FrameDescriptor* variant_ = nullptr;
    // -1 not received yet, 0 received in another form, else major x 10 + minor.
    std::array<int, versionCount> versions_;
    std::vector<uint32_t> inputBoards_;
    std::vector<uint32_t> outputBoards_;
    bool identified_ = false;
};
