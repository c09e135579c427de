#pragma once

struct MenuObjects;
class Pool;

// The connection table's rows whose sender or receiver is the pool or a preset list, by row
// number; other numbers make nothing.
void connectScreenRow(int row, MenuObjects& objects, Pool& pool);
// Hands wireMenu the rows of this pool.
void attachScreenRows(MenuObjects& objects, Pool& pool);
