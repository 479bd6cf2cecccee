unit MakeInternet;

{ Make file of the internet group. }

interface

uses
  KpInet;

implementation

end.
