// Red-black linking and rebalancing of the ordered map. The header is the
// black sentinel: child links that lead nowhere point at it, and during an
// erase its parent field holds the parent of the spliced-out position.
#include "Core/CTreeMap.h"

namespace drl {

// The header starts as its own left and right child, black, with a null parent; mRoot pointing at
// the header is what marks the map as empty.
CTreeMapBase::CTreeMapBase()
    : mHeader{&mHeader, &mHeader, nullptr, treeBlack}, mRoot(&mHeader), mCount(0), mEnd(nullptr)
{
}

// Forgets every node without freeing any; clear frees the nodes with destroySubtree before calling
// this.
void CTreeMapBase::resetEmpty()
{
    mHeader.parent = nullptr;
    mRoot = &mHeader;
    mCount = 0;
}

// The new node is red with the header as both children, so black heights stay equal and only a
// red-red pair can need repair.
void CTreeMapBase::linkNode(CTreeLink* node, CTreeLink* parent, bool asLeft)
{
    node->parent = parent;
    node->left = &mHeader;
    node->right = &mHeader;
    node->colour = treeRed;
    if (parent == nullptr)
        mRoot = node;
    else if (asLeft)
        parent->left = node;
    else
        parent->right = node;
    insertFixup(node);
    ++mCount;
}

void CTreeMapBase::insertFixup(CTreeLink* x)
{
    // The root is always black, so a red parent is never the root and g is a real node.
    while (x != mRoot && x->parent->colour == treeRed) {
        CTreeLink* p = x->parent;
        CTreeLink* g = p->parent;
        const bool parentIsLeft = p == g->left;
        CTreeLink* u = parentIsLeft ? g->right : g->left;
        // A red uncle: recolouring pushes the red up to g, and the loop goes on from there.
        if (u->colour == treeRed) {
            p->colour = treeBlack;
            u->colour = treeBlack;
            g->colour = treeRed;
            x = g;
            continue;
        }
        // An inner child is first rotated into the outer position; x becomes the old parent, now
        // the lower node.
        if (parentIsLeft && x == p->right) {
            x = p;
            rotateLeft(x);
        } else if (!parentIsLeft && x == p->left) {
            x = p;
            rotateRight(x);
        }
        x->parent->colour = treeBlack;
        g->colour = treeRed;
        if (parentIsLeft)
            rotateRight(g);
        else
            rotateLeft(g);
    }
    // Recolouring can leave the root red; painting it black restores the root rule.
    mRoot->colour = treeBlack;
}

void CTreeMapBase::unlinkNode(CTreeLink* z)
{
    CTreeLink* header = &mHeader;
    // y is the node actually taken out: z itself when it has at most one child, otherwise z's
    // successor, which has no left child.
    const bool twoChildren = z->left != header && z->right != header;
    CTreeLink* y = twoChildren ? leftmostBelow(z->right) : z;
    CTreeLink* x = y->left != header ? y->left : y->right;

    // When x is the header, this sets the header's parent so that eraseFixup can climb from the
    // sentinel; the field is cleared again after the fixup.
    x->parent = y->parent; // the header's parent serves as scratch here
    replaceChild(y->parent, y, x);
    // Taking out a red node leaves every black height unchanged.
    if (isBlack(y))
        eraseFixup(x);

    // The successor node itself moves into z's place, so no key or value is copied and pointers to
    // the other nodes stay valid.
    if (y != z) {
        y->left = z->left;
        y->right = z->right;
        y->colour = z->colour;
        y->parent = z->parent;
        if (y->left != header)
            y->left->parent = y;
        if (y->right != header)
            y->right->parent = y;
        replaceChild(z->parent, z, y);
    }
    mHeader.parent = nullptr;
    --mCount;
}

void CTreeMapBase::eraseFixup(CTreeLink* x)
{
    // x carries an extra black until it reaches the root or a red node.
    while (x != mRoot && isBlack(x)) {
        CTreeLink* p = x->parent;
        const bool isLeft = x == p->left;
        CTreeLink* w = isLeft ? p->right : p->left;
        // A red sibling is rotated above p, so the case goes on with a black sibling.
        if (!isBlack(w)) {
            w->colour = treeBlack;
            p->colour = treeRed;
            isLeft ? rotateLeft(p) : rotateRight(p);
            w = isLeft ? p->right : p->left;
        }
        CTreeLink* nearChild = isLeft ? w->left : w->right;
        CTreeLink* farChild = isLeft ? w->right : w->left;
        if (isBlack(nearChild) && isBlack(farChild)) {
            w->colour = treeRed;
            x = p;
            continue;
        }
        // A red near child is rotated up so that the far child is red.
        if (isBlack(farChild)) {
            nearChild->colour = treeBlack;
            w->colour = treeRed;
            isLeft ? rotateRight(w) : rotateLeft(w);
            w = isLeft ? p->right : p->left;
            farChild = isLeft ? w->right : w->left;
        }
        // The last rotation absorbs the extra black; setting x to the root ends the loop.
        w->colour = p->colour;
        p->colour = treeBlack;
        farChild->colour = treeBlack;
        isLeft ? rotateLeft(p) : rotateRight(p);
        x = mRoot;
    }
    x->colour = treeBlack;
}

CTreeLink* CTreeMapBase::firstNode() const
{
    if (mRoot == &mHeader)
        return nullptr;
    return leftmostBelow(mRoot);
}

CTreeLink* CTreeMapBase::nextNode(const CTreeLink* node) const
{
    if (node->right != &mHeader)
        return leftmostBelow(node->right);
    CTreeLink* parent = node->parent;
    // The climb stops on coming up from a left child; the root's null parent gives null after the
    // last node.
    while (parent != nullptr && node == parent->right) {
        node = parent;
        parent = parent->parent;
    }
    return parent;
}

CTreeLink* CTreeMapBase::leftmostBelow(CTreeLink* node) const
{
    while (node->left != &mHeader)
        node = node->left;
    return node;
}

void CTreeMapBase::replaceChild(CTreeLink* parent, CTreeLink* oldChild, CTreeLink* newChild)
{
    if (parent == nullptr)
        mRoot = newChild;
    else if (parent->left == oldChild)
        parent->left = newChild;
    else
        parent->right = newChild;
}

void CTreeMapBase::rotateLeft(CTreeLink* x)
{
    CTreeLink* y = x->right;
    x->right = y->left;
    // The header is never re-parented here, which keeps its parent field intact while an erase is
    // using it.
    if (y->left != &mHeader)
        y->left->parent = x;
    y->parent = x->parent;
    replaceChild(x->parent, x, y);
    y->left = x;
    x->parent = y;
}

void CTreeMapBase::rotateRight(CTreeLink* x)
{
    CTreeLink* y = x->left;
    x->left = y->right;
    if (y->right != &mHeader)
        y->right->parent = x;
    y->parent = x->parent;
    replaceChild(x->parent, x, y);
    y->right = x;
    x->parent = y;
}

} // namespace drl
