#include "screens/Games.hpp"

#include <QBoxLayout>

namespace {
void layOut(QVBoxLayout* main, QVBoxLayout* title, QHBoxLayout* content, QHBoxLayout* bottom)
{
    main->addLayout(title);
    main->addLayout(content, 1);
    main->addLayout(bottom);
}
} // namespace

Game::Game(QWidget* parent) : Screen(parent)
{
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_);
}

void Game::setup()
{
    enableBack();
}

Game2::Game2(QWidget* parent) : Screen(parent)
{
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_);
}

void Game2::setup()
{
    enableBack();
}
