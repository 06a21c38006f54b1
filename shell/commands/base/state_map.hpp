#pragma once
// StateMap: the program's managed states, one value per type for the life of
// the process. Registering a type twice is a programming error and stops the
// program; a type never registered is looked up as nullptr.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace vantorel::shell::commands {

class StateMap {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    put(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)), typeid(T).name());
  }
  template <class T>
  std::shared_ptr<T> get() const {
    return std::static_pointer_cast<T>(find(std::type_index(typeid(T))));
  }
  template <class T>
  bool has() const {
    return find(std::type_index(typeid(T))) != nullptr;
  }

 private:
  void put(std::type_index type, std::shared_ptr<void> value, const char* type_name);
  std::shared_ptr<void> find(std::type_index type) const;

  mutable std::shared_mutex lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vantorel::shell::commands
