#include "sim/json_reader.h"

#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sim {

namespace {

using Json = nlohmann::json;

// Builds the value from the parser's events, keeping a stack of the open
// arrays and objects. Every event costs the same whatever came before it,
// and the nesting is checked as each value, key or container begins (more
// than maxDepth containers around it is too deep).
class Builder : public nlohmann::json_sax<Json> {
  public:
    Builder(const std::string& origin, unsigned maxDepth, const char* listKey,
            const std::function<void()>* listStart, const std::function<void(Json&&)>* give)
        : origin_(origin), maxDepth_(maxDepth), listKey_(listKey), listStart_(listStart),
          give_(give) {}

    Json take() { return std::move(root_); }

    bool null() override { return value(Json(nullptr)); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(std::move(v))); }
    bool binary(binary_t& v) override { return value(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override {
        checkDepth();
        open(Json::object());
        return true;
    }
    bool key(string_t& k) override {
        checkDepth();
        // A member given twice: the later value replaces the earlier one.
        listNext_ = listKey_ && stack_.size() == 1 && k == listKey_;
        member_ = &(*stack_.back())[std::move(k)];
        return true;
    }
    bool end_object() override {
        close();
        return true;
    }
    bool start_array(std::size_t) override {
        checkDepth();
        const bool list = give_ && (stack_.empty() || listNext_);
        open(Json::array());
        if (list) {
            listDepth_ = stack_.size();
            if (*listStart_) (*listStart_)();
        }
        return true;
    }
    bool end_array() override {
        if (stack_.size() == listDepth_) listDepth_ = 0;
        close();
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        throw std::runtime_error(origin_ + ": not valid JSON: " + e.what());
    }

  private:
    void checkDepth() const {
        if (stack_.size() > maxDepth_)
            throw std::runtime_error(origin_ + ": nested more than " + std::to_string(maxDepth_) +
                                     " levels deep");
    }
    bool value(Json&& v) {
        checkDepth();
        place(std::move(v));
        return true;
    }
    // Puts v where the text has it and returns where it went: the top, the
    // end of an array, the member whose key came last, or the entry being
    // read of the list handed over (a plain entry goes at once).
    Json* place(Json&& v) {
        listNext_ = false;
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        if (stack_.size() == listDepth_) {
            if (!v.is_structured()) {
                (*give_)(std::move(v));
                return nullptr;
            }
            entry_ = std::move(v);
            return &entry_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *member_ = std::move(v);
        return member_;
    }
    void open(Json&& container) { stack_.push_back(place(std::move(container))); }
    void close() {
        stack_.pop_back();
        if (listDepth_ && stack_.size() == listDepth_) {
            // An entry of the list is complete.
            Json done = std::move(entry_);
            entry_ = Json();
            (*give_)(std::move(done));
        }
    }

    const std::string& origin_;
    const unsigned maxDepth_;
    const char* const listKey_;
    const std::function<void()>* const listStart_;
    const std::function<void(Json&&)>* const give_; // takes the list's entries
    Json root_;
    Json entry_; // the list's entry being read
    std::vector<Json*> stack_;
    Json* member_ = nullptr;
    bool listNext_ = false; // the value that follows is the list
    size_t listDepth_ = 0;  // stack size while in the list's own array, 0 outside
};

Json read(const char* text, size_t size, const std::string& origin, size_t maxBytes,
          Builder& builder) {
    if (size > maxBytes)
        throw std::runtime_error(origin + ": larger than " + std::to_string(maxBytes) + " bytes");
    Json::sax_parse(text, text + size, &builder);
    return builder.take();
}

} // namespace

Json parseBoundedJson(const char* text, size_t size, const std::string& origin, size_t maxBytes,
                      unsigned maxDepth) {
    Builder builder(origin, maxDepth, nullptr, nullptr, nullptr);
    return read(text, size, origin, maxBytes, builder);
}

Json readJsonList(const char* text, size_t size, const std::string& origin, size_t maxBytes,
                  unsigned maxDepth, const char* listKey, const std::function<void()>& listStart,
                  const std::function<void(Json&& entry)>& entry) {
    Builder builder(origin, maxDepth, listKey, &listStart, &entry);
    return read(text, size, origin, maxBytes, builder);
}

std::string readBoundedFile(const std::string& path, const std::string& origin, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(origin + ": cannot open it");
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > maxBytes)
            throw std::runtime_error(origin + ": larger than " + std::to_string(maxBytes) +
                                     " bytes");
    }
    if (in.bad()) throw std::runtime_error(origin + ": cannot read it");
    return text;
}

} // namespace sim
