#pragma once

#include "nodes/Database.hpp"
#include "nodes/StringList.hpp"

// Lists and edits the rows of nodes (and through them props): the rooms add and remove the
// rows of their nodes. No mutex of its own: each operation holds the database's lock, and
// the caller serializes uses of one model object.
class NodeDatabaseModel : public Database::Model {
public:
    NodeDatabaseModel() = default;
    ~NodeDatabaseModel() override = default;

    // The schema of PropertyDatabaseModel.
    const char* getSchema() override;
    int prepareStatements(Database& database) override;

    // No check for an existing row; 0 or -1.
    virtual int addNode(const char* parent, const char* name);
    // The node's props rows go with it (foreign keys); rows of deeper nodes stay.
    virtual int removeNode(const char* parent, const char* name);
    // Appends the name of every row whose parent is exactly parent; 0 or -1.
    virtual int listChildNames(const char* parent, NameList& names);
    // Appends the stored property names of the node whose parent || name is path; 0 or -1.
    virtual int listPropertyNames(const char* path, StringList& names);

private:
    // Steps statement to the end, appending column 0 of every row.
    static int collect(Database::Statement& statement, StringList& names);

    Database::Statement insertNode_;
    Database::Statement deleteNode_;
    Database::Statement selectChildNames_;
    Database::Statement selectPropertyNames_;
};
