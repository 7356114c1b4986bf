// SPDX-License-Identifier: BSD-3-Clause
#include "listlock.h"

#include <cstdlib>
#include <new>

// A doubly linked list of untyped items, walked through an iterator that points at the current
// node. Deleting during a walk frees the item, unlinks its node and steps ahead at once, so the
// next advance only clears a flag.
struct ListNode {
    void* data;
    ListNode* prev;
    ListNode* next;
};

struct LinkedList {
    ListNode* head = nullptr;
    ListNode* tail = nullptr;
};

ListHandle LinkedListCreate() { return new (std::nothrow) LinkedList{}; }

void LinkedListAppend(ListHandle list, void* item) {
    if (!list) return;
    // The old tail becomes the predecessor; if the allocation fails, the list is left unchanged.
    auto* node = new (std::nothrow) ListNode{item, list->tail, nullptr};
    if (!node) return;
    (list->tail ? list->tail->next : list->head) = node;
    list->tail = node;
}

void LinkedListDestroy(ListHandle list) {
    if (!list) return;
    for (ListNode* node = list->head; node;) {
        // Read before the delete, because the node's memory is gone afterwards.
        ListNode* next = node->next;
        delete node;
        node = next;
    }
    delete list;
}

IteratorHandle LinkedListIterator() { return new (std::nothrow) ListIterator{}; }

void LinkedListIteratorInit(ListHandle list, IteratorHandle it) {
    if (!it) return;
    it->list = list;
    it->current = list ? list->head : nullptr;
    it->movedByDelete = false;
}

bool LinkedListHasNext(IteratorHandle it) { return it && it->current; }

void* LListIteratorGetData(IteratorHandle it) {
    return (it && it->current) ? it->current->data : nullptr;
}

IteratorHandle LListIteratorNext(IteratorHandle it) {
    if (!it) return it;
    if (it->movedByDelete)
        it->movedByDelete = false;
    else if (it->current)
        it->current = it->current->next;
    return it;
}

void LListIteratorDeleteData(IteratorHandle it) {
    if (!it || !it->current) return;
    ListNode* node = it->current;
    std::free(node->data);
    (node->prev ? node->prev->next : it->list->head) = node->next;
    (node->next ? node->next->prev : it->list->tail) = node->prev;
    // With items A, B, C and B current, this moves to C; the flag then makes the next
    // LListIteratorNext stay there, or C would be skipped.
    it->current = node->next;
    it->movedByDelete = true;
    delete node;
}

void LListIteratorClear(IteratorHandle it) { delete it; }
