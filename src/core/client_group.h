#ifndef TROVA_CLIENT_GROUP_H
#define TROVA_CLIENT_GROUP_H

#include <cstddef>
#include <string>
#include <vector>

namespace trova
{
// A set of clients of which at most one (exactly one, if required) may be
// visited. The client list is private so that addClient can keep it free of
// duplicates.
class ClientGroup
{
    std::vector<std::size_t> clients_;

  public:
    bool required;
    bool mutuallyExclusive = true;
    std::string name;

    ClientGroup(std::vector<std::size_t> clients = {},
                bool required = true,
                std::string name = "");

    // Appends the client; throws and leaves the group unchanged if the
    // client is already in it.
    void addClient(std::size_t client);

    [[nodiscard]] std::vector<std::size_t> const &clients() const
    {
        return clients_;
    }

    [[nodiscard]] std::size_t size() const { return clients_.size(); }
    [[nodiscard]] bool empty() const { return clients_.empty(); }

    [[nodiscard]] auto begin() const { return clients_.cbegin(); }
    [[nodiscard]] auto end() const { return clients_.cend(); }

    bool operator==(ClientGroup const &other) const = default;
};
}  // namespace trova

#endif  // TROVA_CLIENT_GROUP_H
