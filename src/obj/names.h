// The classes and attributes that our own programs give a meaning. Pass their addresses to the
// data-container calls, and compare identifiers by their codes.
#pragma once

#include <quillmarsh/obj.h>

namespace qv::cls {

inline constexpr def_name unknown{0, 0};
inline constexpr def_name attachment_header{0, 1};
inline constexpr def_name or_address{0, 34};
inline constexpr def_name host_address{0, 35};

// Between a storage server and its members.
inline constexpr def_name ss_request{0, 41};
inline constexpr def_name ss_end{0, 42};

// The command protocol.
inline constexpr def_name command{0, 49};
inline constexpr def_name end_of_command{0, 50};
inline constexpr def_name result_header{0, 51};
inline constexpr def_name end_of_result{0, 52};
inline constexpr def_name id_parameter{0, 53};
inline constexpr def_name store_result = id_parameter;
inline constexpr def_name fetch_parameter{0, 54};
inline constexpr def_name search_header{0, 56};
inline constexpr def_name structure{0, 57};
inline constexpr def_name list_header = structure;
inline constexpr def_name alive{0, 58};

// The directory.
inline constexpr def_name user{0, 95};
inline constexpr def_name container{0, 96};
inline constexpr def_name reference{0, 97};
inline constexpr def_name server{0, 99};
inline constexpr def_name cluster{0, 100};
inline constexpr def_name typed_reference{0, 101};
inline constexpr def_name linked_object{0, 107};
inline constexpr def_name profile{0, 108};
inline constexpr def_name addressee{0, 109};

}  // namespace qv::cls

// A code means the same only within a family of classes: 65 is the command group in the command
// protocol and the owner in the directory.
namespace qv::attr {

// Of every class: a query's operator, or the list of attributes that a command is about.
inline constexpr def_name control{0, 1};

inline constexpr def_name right{0, 2};
inline constexpr def_name description{0, 16};
inline constexpr def_name name{0, 22};

// An X.400 O/R address; "dda" is a domain-defined attribute.
inline constexpr def_name or_surname{0, 24};
inline constexpr def_name or_given_name{0, 25};
inline constexpr def_name or_initials{0, 26};
inline constexpr def_name or_generation{0, 27};
inline constexpr def_name or_unit_1{0, 28};
inline constexpr def_name or_unit_2{0, 29};
inline constexpr def_name or_unit_3{0, 30};
inline constexpr def_name or_unit_4{0, 31};
inline constexpr def_name or_organisation{0, 32};
inline constexpr def_name or_prmd{0, 33};
inline constexpr def_name or_admd{0, 34};
inline constexpr def_name or_country{0, 35};
inline constexpr def_name or_dda_type_1{0, 36};
inline constexpr def_name or_dda_value_1{0, 37};
inline constexpr def_name or_dda_type_2{0, 38};
inline constexpr def_name or_dda_value_2{0, 39};
inline constexpr def_name or_dda_type_3{0, 40};
inline constexpr def_name or_dda_value_3{0, 41};
inline constexpr def_name or_dda_type_4{0, 42};
inline constexpr def_name or_dda_value_4{0, 43};

// Storage-server requests.
inline constexpr def_name request_id{0, 11};
inline constexpr def_name request_code{0, 12};
inline constexpr def_name request_parameter{0, 116};

// The command protocol.
inline constexpr def_name command_group{0, 65};
inline constexpr def_name command_code{0, 66};
inline constexpr def_name result_word{0, 69};
inline constexpr def_name status{0, 70};
inline constexpr def_name status_text{0, 71};
inline constexpr def_name object_id{0, 72};
inline constexpr def_name retrieve_value{0, 76};
inline constexpr def_name list_flags{0, 79};
inline constexpr def_name start_flag{0, 80};
inline constexpr def_name structure_tag{0, 81};
inline constexpr def_name maximum_hits{0, 82};
inline constexpr def_name time_limit{0, 83};

// Directory objects of any kind.
inline constexpr def_name owner{0, 65};
inline constexpr def_name object_value{0, 66};
inline constexpr def_name object_date{0, 68};
inline constexpr def_name member{0, 85};
inline constexpr def_name referenced{0, 86};
inline constexpr def_name flags{0, 109};
inline constexpr def_name owner_name{0, 186};
inline constexpr def_name related{0, 194};

// Users, and the second person and address of a cluster.
inline constexpr def_name surname{0, 158};
inline constexpr def_name given_name{0, 159};
inline constexpr def_name initials{0, 160};
inline constexpr def_name generation{0, 161};
inline constexpr def_name unit_1{0, 162};
inline constexpr def_name unit_2{0, 163};
inline constexpr def_name unit_3{0, 164};
inline constexpr def_name unit_4{0, 165};
inline constexpr def_name organisation{0, 166};
inline constexpr def_name prmd{0, 167};
inline constexpr def_name admd{0, 168};
inline constexpr def_name country{0, 169};
inline constexpr def_name dda_type_1{0, 170};
inline constexpr def_name dda_value_1{0, 171};
inline constexpr def_name dda_type_2{0, 172};
inline constexpr def_name dda_value_2{0, 173};
inline constexpr def_name dda_type_3{0, 174};
inline constexpr def_name dda_value_3{0, 175};
inline constexpr def_name dda_type_4{0, 176};
inline constexpr def_name dda_value_4{0, 177};

// Users; a cluster has some of these too.
inline constexpr def_name telephone{0, 46};
inline constexpr def_name account{0, 71};
inline constexpr def_name user_name{0, 72};
inline constexpr def_name user_type{0, 73};
inline constexpr def_name mail_server{0, 74};
inline constexpr def_name mask_1{0, 77};
inline constexpr def_name mask_2{0, 78};
inline constexpr def_name system_tag{0, 80};
inline constexpr def_name password{0, 89};
inline constexpr def_name second_password{0, 90};
inline constexpr def_name local_user{0, 104};
inline constexpr def_name group_flags{0, 108};
inline constexpr def_name dotted_name_end{0, 110};
inline constexpr def_name dotted_name_start{0, 111};
inline constexpr def_name remark{0, 112};

// Containers and typed references.
inline constexpr def_name container_type{0, 106};
inline constexpr def_name reference_type{0, 155};
inline constexpr def_name reference_text{0, 156};

// Servers.
inline constexpr def_name server_name{0, 87};
inline constexpr def_name service_word_1{0, 91};
inline constexpr def_name service_word_2{0, 92};
inline constexpr def_name version_major{0, 114};
inline constexpr def_name version_minor{0, 115};
inline constexpr def_name computer_number{0, 116};
inline constexpr def_name installed{0, 120};
inline constexpr def_name updated{0, 121};

// Clusters.
inline constexpr def_name cluster_number{0, 97};
inline constexpr def_name memo_gateway_name = dotted_name_start;
inline constexpr def_name welcome_text = remark;
inline constexpr def_name location{0, 117};
inline constexpr def_name country_number{0, 118};
inline constexpr def_name organisation_number{0, 119};
inline constexpr def_name node_name{0, 122};
inline constexpr def_name root_name{0, 123};
inline constexpr def_name cluster_type{0, 124};
inline constexpr def_name directory_level{0, 125};
inline constexpr def_name server_count{0, 130};
inline constexpr def_name x400_gateways{0, 131};
inline constexpr def_name fax_gateways{0, 132};
inline constexpr def_name memo_gateways{0, 135};
inline constexpr def_name mail_servers{0, 137};

// Profiles and addressees.
inline constexpr def_name secret{0, 212};
inline constexpr def_name address_kind{0, 219};
inline constexpr def_name or_address{0, 220};
inline constexpr def_name host_address{0, 221};
inline constexpr def_name profile_user{0, 224};

}  // namespace qv::attr
