/*
 * Builds a group by passing each client through addClient, so a duplicate in the constructor's
 * list throws just as a later one does.
 */
#include "client_group.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using trova::ClientGroup;

ClientGroup::ClientGroup(std::vector<std::size_t> clients,
                         bool required,
                         std::string name)
    : required(required),
      name(std::move(name))
{
    clients_.reserve(clients.size());
    for (auto const client : clients)
        addClient(client);
}

void ClientGroup::addClient(std::size_t client)
{
    // A linear scan, so building a group takes time quadratic in its size.
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
        throw std::invalid_argument("Client already in group.");

    clients_.push_back(client);
}
