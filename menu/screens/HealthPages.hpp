#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "core/Qx3Property.hpp"
#include "screens/ScreenData.hpp"

class PropertyDisplayLabelVoltageAndTemperature;
class VariantManager;
struct FrameDescriptor;

// The health branch of the main menu: the core's uptime, and the measurements of the control
// unit, the switching board and every I/O board port.
class ScreenHealth : public ScreenData {
    Q_OBJECT
public:
    // variant: the process's one when null.
    explicit ScreenHealth(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
};

// A page whose rows are the measurements one HEALTH node answers to a wildcard read, appended in
// the order their keys first arrive. The labels point into the map, so its entries must stay put.
class ScreenNodeHealth : public ScreenData {
    Q_OBJECT
public:
    // What a measurement's key makes of a row: no row, or the caption and, for the switching
    // board's three temperatures, the catalogue property the label shows instead of its own.
    struct RowOf {
        QString caption;
        Qx3Property* boundTo = nullptr;
    };
    static std::optional<RowOf> rowOf(const QString& key, bool switchingBoard);
    ~ScreenNodeHealth() override;

    void onValue(const QString& key, const QString& value) override;

    const std::map<QString, Qx3Property>& healthProperties() const { return properties_; }

public slots:
    void variantIdentified();

protected:
    // node: the HEALTH node read, as /SYS/CECU/HEALTH.
    ScreenNodeHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant, const QString& node,
                     bool switchingBoard);

private:
    std::map<QString, Qx3Property> properties_;
    QString node_;
    bool switchingBoard_;
    bool pending_ = true;
};

class ScreenCecuHealth : public ScreenNodeHealth {
    Q_OBJECT
public:
    explicit ScreenCecuHealth(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
};

class ScreenHsmbHealth : public ScreenNodeHealth {
    Q_OBJECT
public:
    explicit ScreenHsmbHealth(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
};

// One shared page for every I/O board: 13 measurement rows by the board's four ports, showing
// only the rows and cells that the ports' kinds and the board's version call for.
class ScreenIoHealth : public ScreenData {
    Q_OBJECT
public:
    static constexpr int Rows = 13;
    static constexpr int Columns = 4;
    // Bit r: row r is shown for the port.
    using PortMasks = std::array<uint16_t, Columns>;
    // Fixed width and left margin of each cell of a row whose shown cells are the bits of shown;
    // a hidden cell gets (0, 0).
    using CellGeometry = std::array<std::pair<int, int>, Columns>;

    // A board id: output (any letter but I before the B) and number from 1.
    struct Board {
        bool output;
        int number;
    };

    explicit ScreenIoHealth(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);

    // The board of an id of the form /IB1 or /OB12; none for any other text.
    static std::optional<Board> boardOf(const QString& boardId);

    // The rows of the four ports of board (from 1) on the side, for boards of the version.
    static PortMasks portMasks(const FrameDescriptor* frame, bool output, int board, int version);
    static CellGeometry cellGeometry(unsigned shown);

    // Re-targets the 52 cells at the board ("/IB1", "/OB2"...); the cells keep their texts until
    // the board's values arrive.
    void setPortId(const QString& boardId) override;
    void applyBoardLayout();

    const QString& boardId() const { return boardId_; }
    PropertyDisplayLabelVoltageAndTemperature* cell(int row, int column) const
    {
        return labels_[row][column];
    }
    const Qx3Property& cellProperty(int row, int column) const { return properties_[row][column]; }

public slots:
    void variantIdentified();

private:
    VariantManager* variant_;
    std::array<std::array<PropertyDisplayLabelVoltageAndTemperature*, Columns>, Rows> labels_{};
    std::array<std::array<Qx3Property, Columns>, Rows> properties_;
    std::array<DataLine*, Rows> rows_{};
    QString boardId_;
};

// One row per I/O board of the frame, inputs first, each opening the shared board page.
class ScreenIoList : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenIoList(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
    ~ScreenIoList() override;

    ScreenIoHealth* boardPage() const { return boardPage_; }

public slots:
    void variantIdentified();

private:
    VariantManager* variant_;
    Qx3Manager* qx3_;
    QWidget* pageParent_;
    ScreenIoHealth* boardPage_ = nullptr;
    bool entriesBuilt_ = false;
};
